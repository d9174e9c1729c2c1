/*
 * Output too long to write at once goes to the view in two steps. Each call of the renderer's
 * process takes one container from its queue and writes it through the stage 2 facilitator, which
 * formats the text and adds it to the inserter. The inserter's thread then passes each piece to
 * the main queue, where a notification carries it to the window. A call of setup must come first,
 * since without a facilitator a container is taken and dropped, and again after stop, which ends
 * both steps.
 */
#include "app/library/Window/SubjectBib/AsynchronousRenderer.h"

#include <exception>
#include <string_view>
#include <utility>

#include "Coreshelf/ReportFailure.h"
#include "HVServices/ResultCodes.h"
#include "app/library/Window/SubjectBib/CRichEditOutputFacilitator.h"
#include "app/library/Window/SubjectBib/OZSubjectBibliographyController.h"
#include "pf/MainQueue.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"

// --- the inserter

AsynchronousTextInserter::AsynchronousTextInserter()
    : m_runtime(pf::Runtime::current()), m_thread([this] { loop(); }) {}

AsynchronousTextInserter::~AsynchronousTextInserter() {
  stop();
}

// The pending count rises here and falls once for each piece: in the main thread's block, in the
// loop when there is no view, or in stop. Text added after stop is ignored. Adding does not wake
// the thread, so a call of process has to follow.
void AsynchronousTextInserter::addText(pf::Ref<pf::AttributedString> text) {
  if (!text) return;
  std::lock_guard<std::mutex> g(m_lock);
  if (m_done) return;
  m_queue.push_back(Piece{std::move(text), std::make_shared<pf::Runtime::WorkToken>(m_runtime)});
  ++*m_pending;
}

void AsynchronousTextInserter::process(pf::Object*) {
  m_wake.notify_one();
}

void AsynchronousTextInserter::stop() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_done && !m_thread.joinable()) return;
    // Blocks already in the main queue see the cleared flag and post nothing, but still count
    // themselves down. With five pieces pending and three still queued here, three are subtracted
    // now and the two blocks bring the count to zero.
    m_done = true;
    *m_live = false;
    *m_pending -= m_queue.size();
    m_queue.clear();
  }
  m_wake.notify_all();
  m_handedOver.notify_all();
  // Joined outside the lock, because the loop must take the lock again before it can leave.
  if (m_thread.joinable()) m_thread.join();
}

std::size_t AsynchronousTextInserter::pending() const {
  return *m_pending;
}

void AsynchronousTextInserter::waitHandedOver() {
  std::unique_lock<std::mutex> g(m_lock);
  // An empty queue is not enough: the last piece may have been taken but not yet passed on, which
  // m_processing shows.
  m_handedOver.wait(g, [this] { return m_done || (m_queue.empty() && !m_processing); });
}

void AsynchronousTextInserter::loop() {
  std::unique_lock<std::mutex> g(m_lock);
  for (;;) {
    m_wake.wait(g, [this] { return m_done || !m_queue.empty(); });
    if (m_done) break;
    Piece piece = std::move(m_queue.front());
    m_queue.pop_front();
    m_processing = true;
    const bool viewed = static_cast<bool>(m_view);
    g.unlock();
    // The view changes on the main thread only: the piece goes there, in its turn.
    std::shared_ptr<std::atomic<std::size_t>> pending = m_pending;
    // The block captures these shared pointers and not the inserter, so it can still run after the
    // inserter is gone.
    std::shared_ptr<std::atomic<bool>> live = m_live;
    if (viewed) {
      m_runtime.mainQueue().async(
          [text = std::move(piece.text), token = std::move(piece.token), pending, live] {
            if (*live)
              pf::NotificationCenter::defaultCenter().post(
                  OZSubjectBibliographyController::kStreamAttributedText, pf::Value(text));
            --*pending;
          });
    } else {
      --*pending;
    }
    g.lock();
    m_processing = false;
    if (m_queue.empty()) m_handedOver.notify_all();
  }
  m_processing = false;
  m_handedOver.notify_all();
}

// --- the facilitator behind the renderer

CAssyncOutputFacilitatorStage2::CAssyncOutputFacilitatorStage2(
    pf::Ref<AsynchronousTextInserter> inserter)
    : m_inserter(std::move(inserter)),
      m_shape(std::make_unique<CRichEditOutputFacilitator>(m_inserter ? m_inserter->view()
                                                                      : nullptr)) {}

// Defined here because the header only declares the type m_shape points to, and deleting it needs
// the full class.
CAssyncOutputFacilitatorStage2::~CAssyncOutputFacilitatorStage2() = default;

void CAssyncOutputFacilitatorStage2::SetMargins(std::int64_t, std::int64_t, std::int64_t,
                                                std::int64_t) {
  pf::TextView* view = m_inserter ? m_inserter->view() : nullptr;
  if (!view) return;
  view->textStorage().setAttributedString(*m_shape->TitleBlock());
  view->didChangeText();
}

void CAssyncOutputFacilitatorStage2::WriteStyledText(const CStyledString& text) {
  if (!m_inserter) return;
  // Rendered reads the heading of the shape, so the one set on this facilitator is copied over
  // before each text.
  m_shape->m_termHeading = m_termHeading;
  m_inserter->addText(m_shape->Rendered(text));
  m_inserter->process(nullptr);
}

// --- the renderer

namespace {

struct SharedAsynchronousRenderer {
  pf::Ref<AsynchronousRenderer> renderer = pf::make<AsynchronousRenderer>();
};

}  // namespace

AsynchronousRenderer& AsynchronousRenderer::getInstance() {
  return *pf::Runtime::current()
              .obtain<SharedAsynchronousRenderer>(
                  [] { return std::make_shared<SharedAsynchronousRenderer>(); })
              .renderer;
}

AsynchronousRenderer::~AsynchronousRenderer() {
  stop();
}

void AsynchronousRenderer::setup(pf::TextView* view) {
  if (m_facilitator && m_facilitator->inserter()) m_facilitator->inserter()->stop();
  auto inserter = pf::make<AsynchronousTextInserter>();
  // The view is set before the facilitator is built, whose constructor passes it on to its shape.
  inserter->setView(view);
  m_facilitator = std::make_unique<CAssyncOutputFacilitatorStage2>(inserter);
  m_queue.clear();
  m_done = false;
}

void AsynchronousRenderer::addObject(pf::Ref<pf::Object> container) {
  if (container) m_queue.push_back(std::move(container));
}

void AsynchronousRenderer::process(pf::Object*) {
  // A call made while a piece is being written returns at once, so pieces never nest.
  if (m_processing || m_done || m_queue.empty()) return;
  m_processing = true;
  pf::Ref<pf::Object> item = std::move(m_queue.front());
  m_queue.pop_front();
  try {
    if (m_facilitator) {
      if (auto* list = dynamic_cast<RecordListContainer*>(item.get())) {
        m_facilitator->m_refNumber = list->m_startNumber;
        m_facilitator->WriteRecList(list->m_list.get());
      } else if (auto* styled = dynamic_cast<StyledStringContainer*>(item.get())) {
        const CStyledString copy = styled->m_string;
        m_facilitator->WriteStyledText(copy);
      }
    }
  } catch (short) {
    // Reported by FailOnError: the rest of the queue is not written.
    m_queue.clear();
  } catch (const std::exception& e) {
    reportFailure(HVServices::kErrGeneric, std::string_view(e.what()));
    m_queue.clear();
  }
  m_processing = false;
}

void AsynchronousRenderer::stop() {
  m_done = true;
  m_queue.clear();
  if (m_facilitator && m_facilitator->inserter()) m_facilitator->inserter()->stop();
}

bool AsynchronousRenderer::isBusy() const {
  return !m_queue.empty() ||
         (m_facilitator && m_facilitator->inserter() && m_facilitator->inserter()->pending() > 0);
}
