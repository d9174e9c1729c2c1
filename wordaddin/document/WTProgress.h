#pragma once

#include <memory>

#include "mfc/CString.h"
#include "pf/word/Range.h"

namespace WT {

class IDocument;

// A progress meter: reference-counted (a new one holds one reference), with the range, value,
// message and cancel of the progress window under it.
class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual long AddRef() = 0;
  virtual long Release() = 0;
  virtual void ShowMeter() = 0;
  virtual void HideMeter() = 0;
  virtual void SetRange(long minimum, long maximum) = 0;
  // False once the user pressed Cancel.
  virtual bool SetValue(long value) = 0;
  virtual void SetMessage(const CString& message) = 0;
  virtual void SetIndeterminate(int on) = 0;
  virtual bool PumpMessages() = 0;
  // The length of the document's stories together, and a range's place in it.
  virtual long CalcDocumentRange(IDocument* document) = 0;
  virtual long CalcRangeValue(const pf::word::RangePtr& range) = 0;
};

// The progress of the add-in's long operations: one current meter, which nested operations
// share; a meter can be hidden while a dialog shows. Every call does nothing (and SetValue
// and PumpMessages answer go on) while there is no current meter.
class WTProgress {
 public:
  // A new meter when create is set and none is current (with revision tracking held off
  // while it is the only one, when asked), else one more reference to the current one.
  static void EnableMeter(int create, int disableRevisionTracking);
  static void DisableMeter();
  static void HideMeter();
  // Only after one's own HideMeter.
  static void ShowMeter();
  static void SetMessage(unsigned stringID);
  static void SetMessage(const CString& message);
  // Maps low to high onto the part of the meter from fromPercent to toPercent.
  static void SetRange(long low, long high, long fromPercent, long toPercent);
  // Non-zero to go on, 0 when the user cancelled.
  static int SetValue(long value);
  static void SetIndeterminate(int on);
  static bool PumpMessages();
  static long CalcDocumentRange(IDocument* document);
  static long CalcRangeValue(const pf::word::RangePtr& range);
  // The current meter; null when none (or hidden).
  static IProgress* Current();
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
    virtual void Hide() {}
    virtual void SetIndeterminate(bool /*on*/) {}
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
  void HideWindow();
  void SetIndeterminate(bool on);
  // Moves the bar to the value; true until the user cancels, false on every call after.
  bool Update(int value);
  bool PumpMessages();
  void DestroyWindow();
  // Advances by one; true until the user cancels, false on every call after.
  bool Increment();

 private:
  std::unique_ptr<Presenter> presenter_;
  int minimum_, maximum_, value_;
  bool cancelled_ = false;
};

}  // namespace CocoaDialogs
