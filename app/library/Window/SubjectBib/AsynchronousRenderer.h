#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/content/SubjectBib/SBOutputFacilitator.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Runtime.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/TextView.h"

class CRichEditOutputFacilitator;

// A piece of output queued with the renderer: styled text.
class StyledStringContainer : public pf::Object {
 public:
  void setString(const CStyledString& s) { m_string = s; }
  CStyledString m_string;
};

// A piece of output queued with the renderer: references, numbered from a start.
class RecordListContainer : public pf::Object {
 public:
  void setList(HVServices::IRecordList* list) { m_list = list; }
  Ovalith::CBasePtr<HVServices::IRecordList> m_list;
  std::uint64_t m_startNumber = 1;
};

// Hands attributed text to the window a piece at a time, in order, from a thread of its
// own: each piece reaches the main thread, where "StreamAttributedText" is posted with it
// and the window appends it. The thread sleeps while there is nothing to hand over, and is
// stopped and joined when the inserter goes.
class AsynchronousTextInserter : public pf::Object {
 public:
  AsynchronousTextInserter();
  ~AsynchronousTextInserter() override;

  void addText(pf::Ref<pf::AttributedString> text);
  // Wakes the thread for what was added.
  void process(pf::Object* sender);
  // Ends the thread; what it has not handed over is dropped.
  void stop();
  pf::TextView* view() const { return m_view.get(); }
  void setView(pf::TextView* view) { m_view = pf::Ref<pf::TextView>(view); }
  // Pieces added and not yet appended on the main thread.
  std::size_t pending() const;
  // Blocks until the thread has handed every piece to the main thread.
  void waitHandedOver();

 private:
  struct Piece {
    pf::Ref<pf::AttributedString> text;
    // Held until the piece is in the view: a test's clock waits for it.
    std::shared_ptr<pf::Runtime::WorkToken> token;
  };
  void loop();

  pf::Runtime& m_runtime;
  pf::Ref<pf::TextView> m_view;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_handedOver;
  std::deque<Piece> m_queue;
  // Shared with the blocks that reach the main thread, which may outlive the inserter.
  std::shared_ptr<std::atomic<std::size_t>> m_pending =
      std::make_shared<std::atomic<std::size_t>>(0);
  // Cleared by stop: a piece handed over before then is not posted after it.
  std::shared_ptr<std::atomic<bool>> m_live = std::make_shared<std::atomic<bool>>(true);
  bool m_done = false;
  bool m_processing = false;
  std::thread m_thread;
};

// The facilitator behind the renderer: it formats what the renderer takes from its queue,
// as the window's text view shows it, and queues the text with the inserter.
class CAssyncOutputFacilitatorStage2 : public ISBOutputFacilitator {
 public:
  explicit CAssyncOutputFacilitatorStage2(pf::Ref<AsynchronousTextInserter> inserter);
  ~CAssyncOutputFacilitatorStage2() override;

  void Init() override {}
  void SetMargins(std::int64_t left, std::int64_t right, std::int64_t top,
                  std::int64_t bottom) override;
  void WriteStyledText(const CStyledString& text) override;

  AsynchronousTextInserter* inserter() const { return m_inserter.get(); }

 private:
  pf::Ref<AsynchronousTextInserter> m_inserter;
  // Shapes the text as the window's own facilitator does.
  std::unique_ptr<CRichEditOutputFacilitator> m_shape;
};

// The queue of pieces of the window's output that are rendered one per call, so that a
// term of many references is written a part at a time between passes of the window.
class AsynchronousRenderer : public pf::Object {
 public:
  // The current runtime's renderer.
  static AsynchronousRenderer& getInstance();
  ~AsynchronousRenderer() override;

  // A new inserter for the view and a facilitator over it; the earlier ones are stopped.
  void setup(pf::TextView* view);
  CAssyncOutputFacilitatorStage2* getFacilitator() const { return m_facilitator.get(); }
  void addObject(pf::Ref<pf::Object> container);
  // Renders the first queued piece; another object is dropped without output.
  void process(pf::Object* sender);
  // No pass renders any more; the queue is emptied.
  void stop();
  bool hasQueued() const { return !m_queue.empty(); }
  // Queued pieces or text not yet in the view.
  bool isBusy() const;

 private:
  std::deque<pf::Ref<pf::Object>> m_queue;
  std::unique_ptr<CAssyncOutputFacilitatorStage2> m_facilitator;
  bool m_done = false;
  bool m_processing = false;
};
