#pragma once

#include <memory>

#include "mfc/CString.h"
#include "pf/word/Range.h"

namespace WT {

class IDocument;

// The progress meter a command shows while it works; what shows it is the commands' own.
class IProgressMeter {
 public:
  virtual ~IProgressMeter() = default;
  virtual void SetMessage(const CString& message) = 0;
  // The fraction of the meter, 0 to 1.
  virtual void SetFraction(double fraction) = 0;
  // False once the user has cancelled.
  virtual bool Continue() = 0;
};

// The progress of the running command. Every call does nothing while no meter is active.
class WTProgress {
 public:
  static void SetMessage(unsigned stringID);
  static void SetMessage(const CString& message);
  // Maps minimum to maximum onto the part of the meter from fromPercent to toPercent.
  static void SetRange(int minimum, int maximum, int fromPercent, int toPercent);
  // Non-zero to go on, 0 when the user cancelled; 1 while no meter is active.
  static int SetValue(int value);
  // The measure of the whole document, and of a range within it; 0 without a meter.
  static int CalcDocumentRange(IDocument* document);
  static int CalcRangeValue(const pf::word::RangePtr& range);

  // The meter of a command for its lifetime; another active meter stays active until then.
  class Scope {
   public:
    explicit Scope(IProgressMeter* meter);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    IProgressMeter* previous_;
  };
};

}  // namespace WT

namespace CocoaDialogs {

// A progress window with a bar, a status line and Cancel. The window itself belongs to the
// dialogs; a presenter shows it (none: nothing is shown and nothing is cancelled).
class CProgressDlg {
 public:
  class Presenter {
   public:
    virtual ~Presenter() = default;
    virtual void Show() = 0;
    virtual void SetRange(int minimum, int maximum) = 0;
    virtual void SetStatus(const CString& status) = 0;
    virtual void SetValue(int value) = 0;
    // Lets pending window events run; false once the user pressed Cancel.
    virtual bool Poll() = 0;
    virtual void Close() = 0;
  };
  using PresenterFactory = std::unique_ptr<Presenter> (*)();
  static void SetPresenterFactory(PresenterFactory factory);

  CProgressDlg(int minimum, int maximum, int ignored);
  ~CProgressDlg();
  CProgressDlg(const CProgressDlg&) = delete;
  CProgressDlg& operator=(const CProgressDlg&) = delete;

  void SetRange(int minimum, int maximum);
  void SetStatus(const CString& status);
  void ShowWindow();
  // Advances by one; true until the user cancels, false on every call after.
  bool Increment();

 private:
  std::unique_ptr<Presenter> presenter_;
  int minimum_, maximum_, value_;
  bool cancelled_ = false;
};

}  // namespace CocoaDialogs
