#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/Window/TitledTextView.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Timer.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/View.h"

// A flipped column of rows stacked one under another, each as wide as the column and as
// tall as it wants to be. The column is never shorter than the visible area of its scroll
// view nor than its rows; a re-tiling asked for while any column is re-tiling is deferred
// by 0.2 s, once per column.
class TiledMultiviewColumn : public pf::View {
 public:
  static constexpr double kNewRowHeight = 22.0;
  static constexpr double kDeferredRetile = 0.2;

  explicit TiledMultiviewColumn(pf::Rect frame = {});
  ~TiledMultiviewColumn() override;

  bool isFlipped() const override { return true; }

  // The new row for the add operations; subclasses make their own cells.
  virtual pf::Ref<TitledTextView> createCellViewWithFrame(pf::Rect frame);
  virtual void setSubviewResizingMask(pf::View& row);

  // The one real add operation; null title or contents are left out.
  virtual void addRowWithAttributedTitle_attributedContents(const pf::AttributedString* title,
                                                            const pf::AttributedString* contents);
  void addRowWithAttributedTitle(const pf::AttributedString& title) {
    addRowWithAttributedTitle_attributedContents(&title, nullptr);
  }
  // A plain title is formatted first; no title adds no row.
  virtual void addRowWithTitle_attributedContents(const std::optional<pf::String>& title,
                                                  const pf::AttributedString* contents);
  void addRowWithTitle_contents(const std::optional<pf::String>& title,
                                const std::optional<pf::String>& contents);
  void addRowWithTitle(const std::optional<pf::String>& title) {
    addRowWithTitle_attributedContents(title, nullptr);
  }
  // A row titled "Row %d" (localized) with its index.
  void addRow();

  void setTitle_forRow(const pf::String& title, std::int32_t row);
  void setAttributedTitle_forRow(const pf::AttributedString& title, std::int32_t row);
  void setAttributedContents_forRow(const pf::AttributedString& contents, std::int32_t row);
  std::optional<pf::String> getTitleForRow(std::int32_t row) const;
  pf::AttributedString* getAttributedTitleForRow(std::int32_t row) const;
  pf::AttributedString* getAttributedContentsForRow(std::int32_t row) const;
  pf::TextView* getTextViewForRow(std::int32_t row) const;
  TitledTextView* rowAt(std::int32_t row) const;

  void setUnformattedTitleBold(bool b) { m_unAttributedTitleBold = b; }
  void setUnformattedTitleItalic(bool b) { m_unAttributedTitleItalic = b; }
  void setUnformattedTitleUnderline(bool b) { m_unAttributedTitleUnderlined = b; }
  pf::Ref<pf::AttributedString> formatUnformattedTitle(const pf::String& title) const;

  std::int32_t countRows() const { return static_cast<std::int32_t>(m_items.size()); }
  void selectRow(std::int32_t row) { selectRow_highlight(row, false); }
  void selectRow_highlight(std::int32_t row, bool highlight);
  std::int64_t selectedRow() const;
  virtual void deleteRow(std::int32_t row);
  virtual void deleteAllRows();

  void fieldBecameFirstResponder(TitledTextView& row);
  void fieldResignedFirstResponder(TitledTextView& row);
  void inactiveSelectRow(std::int32_t row);
  std::int32_t lastSelectedRow() const { return m_lastSelectedRow; }

  virtual void reshuffleViews();
  void reshuffleTimerFired();
  bool hasPendingReshuffle() const { return static_cast<bool>(m_reshuffleTimer); }
  void subviewResized();
  float calcMinHeight() const;
  void resizeWithOldSuperviewSize(pf::Size oldSize) override;
  void viewDidEndLiveResize() override;

 protected:
  void viewDidMoveToSuperview() override;
  // The rows in order, for columns that place rows of their own.
  std::vector<pf::Ref<TitledTextView>>& items() { return m_items; }
  // The column follows the row's frame and focus notices.
  void observeRow(TitledTextView& row);

 private:
  bool inRange(std::int32_t row) const { return row >= 0 && row < countRows(); }

  std::vector<pf::Ref<TitledTextView>> m_items;
  pf::Ref<pf::Timer> m_reshuffleTimer;
  bool m_unAttributedTitleBold = true;
  bool m_unAttributedTitleItalic = false;
  bool m_unAttributedTitleUnderlined = false;
  std::int32_t m_lastSelectedRow = -1;
  bool m_resizingEntireColumn = false;
};
