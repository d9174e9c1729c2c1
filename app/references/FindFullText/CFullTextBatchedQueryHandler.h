#pragma once

#include <map>
#include <string>
#include <vector>

class IFindFullTextRecSink;

// Collects the PubMed queries of several searches and sends them as one. Main thread only.
class CFullTextBatchedQueryHandler {
 public:
  // The side of a per-record search that the handler talks to.
  class Client {
   public:
    // Whether the query's domain may be asked now, without recording a block.
    virtual bool CanPerformDownloadForBatchHandler(int type) = 0;
    virtual void PerformDownloadForBatchHandler(const std::vector<std::wstring>& subqueries,
                                                int type, int index) = 0;
    virtual void ReceiveDownloadFromBatchHandler(const std::string& bytes, const std::wstring& url,
                                                 const std::wstring& mimeType,
                                                 const std::wstring& fileName) = 0;
    virtual IFindFullTextRecSink* GetRecSink() const = 0;

   protected:
    ~Client() = default;
  };

  struct BatchableTask {
    Client* engine = nullptr;
    int type = 0;
    std::wstring pmid;
    std::wstring subquery;
  };
  struct BatchedTasks {
    int index = 0;
    int type = 0;
    std::vector<BatchableTask> tasks;
    std::string bytes;
    std::wstring url, mimeType, fileName;
    bool answered = false;
  };

  // n, but 1 while logged answers stand in for the network.
  void SetMaxTasksPerBatch(int n, bool inputLogs = false);
  int MaxTasksPerBatch() const { return m_maxTasks; }
  void AddTask(Client* engine, int type, const std::wstring& pmid, const std::wstring& subquery);
  // Each idle step: hand out one answered batch, then start one.
  void CheckTasks();
  void CheckFinishedTasks();
  void CheckNewTasks();
  void DownloadComplete(const std::string& bytes, const std::wstring& url,
                        const std::wstring& mimeType, const std::wstring& fileName, int index);
  // A sink's tasks go (every task for null); batches in flight are dropped and the other
  // sinks' tasks wait again.
  void RemoveTasksForSink(IFindFullTextRecSink* sink);

  const std::vector<BatchableTask>& Waiting() const { return m_waiting; }
  const std::map<int, BatchedTasks>& Batches() const { return m_batches; }

 private:
  void StartNewBatch(int type);

  int m_maxTasks = 1;
  int m_lastIndex = 0;
  std::vector<BatchableTask> m_waiting;
  std::map<int, BatchedTasks> m_batches;
};
