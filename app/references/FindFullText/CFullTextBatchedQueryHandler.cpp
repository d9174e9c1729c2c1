/*
 * Gathers subqueries from several searches, sends those of one type as a single download, and
 * hands the reply to each engine that took part. Tasks move from m_waiting into a numbered entry
 * of m_batches, DownloadComplete stores the reply under that number, and a later
 * CheckFinishedTasks removes the entry and calls the engines. Engines are held as plain pointers,
 * so they must outlive their tasks here.
 */
#include "app/references/FindFullText/CFullTextBatchedQueryHandler.h"

#include <algorithm>

namespace {

// Batch indexes wrap here: they travel in a download's 14-bit tag.
constexpr int kBatchIndexLimit = 16383;

}  // namespace

void CFullTextBatchedQueryHandler::SetMaxTasksPerBatch(int n, bool inputLogs) {
  m_maxTasks = n > 1 && inputLogs ? 1 : n;
}

void CFullTextBatchedQueryHandler::AddTask(Client* engine, int type, const std::wstring& pmid,
                                           const std::wstring& subquery) {
  m_waiting.push_back({engine, type, pmid, subquery});
}

void CFullTextBatchedQueryHandler::CheckTasks() {
  CheckFinishedTasks();
  CheckNewTasks();
}

void CFullTextBatchedQueryHandler::CheckNewTasks() {
  if (m_waiting.empty()) return;
  const BatchableTask& first = m_waiting.front();
  // Only the front task's engine is asked, and its type decides the batch. The type is passed by
  // value because StartNewBatch erases from m_waiting, which invalidates first.
  if (first.engine && first.engine->CanPerformDownloadForBatchHandler(first.type))
    StartNewBatch(first.type);
}

void CFullTextBatchedQueryHandler::StartNewBatch(int type) {
  m_lastIndex = (m_lastIndex + 1) % kBatchIndexLimit;
  BatchedTasks& batch = m_batches[m_lastIndex];
  batch = BatchedTasks();
  batch.index = m_lastIndex;
  batch.type = type;
  // A PMID goes into a batch once. With a limit of 3 and tasks of one type for PMIDs 11, 11 and
  // 12, the batch takes 11 and 12, and the second 11 stays queued.
  for (auto it = m_waiting.begin();
       it != m_waiting.end() && static_cast<int>(batch.tasks.size()) < m_maxTasks;) {
    const bool taken = std::any_of(batch.tasks.begin(), batch.tasks.end(),
                                   [&](const BatchableTask& t) { return t.pmid == it->pmid; });
    if (it->type == type && !taken) {
      batch.tasks.push_back(*it);
      it = m_waiting.erase(it);
    } else {
      ++it;
    }
  }
  if (batch.tasks.empty() || !batch.tasks.front().engine) return;
  std::vector<std::wstring> subqueries;
  for (const BatchableTask& task : batch.tasks)
    subqueries.push_back(task.subquery);
  // The entry is already in m_batches, so a reply arriving during this call would find its index.
  batch.tasks.front().engine->PerformDownloadForBatchHandler(subqueries, type, batch.index);
}

void CFullTextBatchedQueryHandler::DownloadComplete(const std::string& bytes,
                                                    const std::wstring& url,
                                                    const std::wstring& mimeType,
                                                    const std::wstring& fileName, int index) {
  const auto batch = m_batches.find(index);
  if (batch == m_batches.end()) return;
  batch->second.bytes = bytes;
  batch->second.url = url;
  batch->second.mimeType = mimeType;
  batch->second.fileName = fileName;
  batch->second.answered = true;
}

void CFullTextBatchedQueryHandler::CheckFinishedTasks() {
  for (auto it = m_batches.begin(); it != m_batches.end(); ++it) {
    if (!it->second.answered) continue;
    // Taken out first: an engine may cancel, and so change the batches, while it reads.
    const BatchedTasks batch = std::move(it->second);
    m_batches.erase(it);
    for (const BatchableTask& task : batch.tasks)
      if (task.engine)
        task.engine->ReceiveDownloadFromBatchHandler(batch.bytes, batch.url, batch.mimeType,
                                                     batch.fileName);
    // The erase has invalidated the iterator, so any other answered batch waits for the next call.
    return;
  }
}

void CFullTextBatchedQueryHandler::RemoveTasksForSink(IFindFullTextRecSink* sink) {
  if (!sink) {
    m_waiting.clear();
    m_batches.clear();
    return;
  }
  auto belongs = [sink](const BatchableTask& t) {
    return t.engine && t.engine->GetRecSink() == sink;
  };
  m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), belongs), m_waiting.end());
  // Tasks of other sinks, even from answered batches not yet handed out, join the end of the queue
  // and are queried again.
  for (const auto& [index, batch] : m_batches)
    for (const BatchableTask& task : batch.tasks)
      if (!belongs(task)) m_waiting.push_back(task);
  m_batches.clear();
}
