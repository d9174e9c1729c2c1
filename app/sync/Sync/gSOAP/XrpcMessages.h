#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OZWebSyncH.h"

#include "formats/transfer/ITransferDetails.h"

// The XRPC protocol of the sync service: its vocabulary, the application id every request
// carries, the frame of every request writer, the HTTP side of plain posts, uploads and
// downloads, and the failure of a call on an error reply.
namespace OZWebSync {

// The namespace table of the messages: one entry, whose prefix is a single space.
extern struct Namespace xrpcNamespaces[];
inline constexpr char kXrpcNamespaceURI[] = "https://xrpc.refloom.example/xrpc41";

// The modes of the client's contexts: UTF-8 strings, and replies read by local names.
inline constexpr int kInputMode = SOAP_C_UTFSTRING | SOAP_XML_IGNORENS;
inline constexpr int kOutputMode = SOAP_C_UTFSTRING;

// Wire words that more than one writer or reader uses.
inline constexpr char kResultOK[] = "OK";

// Replaces id with the application id.
void _get_appID(std::string& id);
// Appends one val with that name (none when empty) and text; never skips a value.
void _add_value(struct soap* soap, const std::string& name, const std::wstring& value,
                std::vector<val*>& vals);
// The wire type of a group kind: 8 gives "3", 4 gives "2", every other kind "1".
std::wstring _group_type(std::int64_t kind);

// Posts the request and parses the reply: 0, or the transport's code.
int _send_request(struct soap* soap, const std::string& url, request& message, response& reply);
// The same for a request that carries attachments (MTOM, streamed with chunked transfer).
int _put_data(struct soap* soap, const std::string& url, request& message, response& reply);
// Opens the file of attachment `index` for reading into the XOP record: 0, or -1 when it
// cannot be opened (recorded on the context).
int _open_data(struct soap* soap, int index, const std::wstring& path, _xop__Include& record);

// Streaming of upload attachments out of their files.
void* _mime_read_open(struct soap* soap, void* handle, const char* id, const char* type,
                      const char* description);
std::size_t _mime_read(struct soap* soap, void* handle, char* buffer, std::size_t length);
void _mime_read_close(struct soap* soap, void* handle);
// Streaming of download attachments into the file named by the call (each replaces the one
// before).
void* _mime_write_open(struct soap* soap, void* unused, const char* id, const char* type,
                       const char* description, enum soap_mime_encoding encoding);
int _mime_write(struct soap* soap, void* handle, const char* buffer, std::size_t length);
void _mime_write_close(struct soap* soap, void* handle);

// Parses a reply document held in memory (a fixture, a fuzzer's input) on a context with
// the client's input modes: 0, or the parser's code.
int ParseReplyText(struct soap* soap, const std::string& text, response& reply);

// Raises CSoapException 12 with the fault's code and text when the reply, or its first
// function, carries an error element.
void FailXRPCError(const response& reply);

// Whether requests may go to a URL: HTTPS always, plain HTTP only on this machine (the
// password and the token must reach no other peer in the clear).
bool IsPermittedServiceUrl(const std::string& url);

// Whether a download name is one plain file name: no separators, no "..", no controls.
bool IsPlainFileName(const std::string& name);

// Reading helpers: the first function result (null without any), whether a function's
// result is "OK", and a value's name (empty when absent).
const fn* FirstFunction(const response& reply);
bool IsOK(const fn* function);
const std::string& NameOf(const val* value);
const std::string& NameOf(const list* values);

// The bag of a writer's call; a call without one lacks every input.
Transfer::ITransferDetails& RequireDetails(Transfer::ITransferDetails* details);
// The object a pointer value of the bag names: null when the bag has none, and for a
// required one Transfer::error.
template <class T>
T* OptionalPointer(Transfer::ITransferDetails& bag, const wchar_t* key) {
  void* value = nullptr;
  if (bag.GetInfo(key, &value) != Transfer::errNone) return nullptr;
  return static_cast<T*>(value);
}
template <class T>
T& RequiredPointer(Transfer::ITransferDetails& bag, const wchar_t* key) {
  void* value = nullptr;
  Transfer::ThrowOnError(bag.GetInfo(key, &value));
  if (!value) throw Transfer::errBadValue;
  return *static_cast<T*>(value);
}

// What a writer's request carries besides plain text.
enum class Attachments { none, upload, download };

// The frame of every request writer: sets the context up for XRPC for the writer's
// duration, builds the request with its one function and argument list, reads the inputs
// from the bag (a required one that is missing throws Transfer::error before anything is
// sent), and sends.
class CRequestFrame {
 public:
  CRequestFrame(struct soap* soap, const char* wireName, Attachments attachments);
  ~CRequestFrame();
  CRequestFrame(const CRequestFrame&) = delete;
  CRequestFrame& operator=(const CRequestFrame&) = delete;

  struct soap* Soap() const {
    return m_soap;
  }
  request& Request() { return m_request; }
  fn& Function() { return *m_function; }
  list& Arguments() { return *m_function->list_; }

  // A required input: the bag's text, or Transfer::error with the bag's result.
  std::wstring Require(Transfer::ITransferDetails& bag, const wchar_t* key) const;
  // An optional input: false when the bag has none (or, with notEmpty, when it is empty).
  bool Optional(Transfer::ITransferDetails& bag, const wchar_t* key, std::wstring& value,
                bool notEmpty) const;

  // Made in the call's context, living as long as it.
  fn* NewFunction(const char* wireName) const;
  list* NewList(const char* name) const;
  map* NewMap(const char* name) const;
  void AddValue(std::vector<val*>& vals, const char* name, const std::wstring& value) const;

  enum class ReplyCheck {
    // The reply fails the call on an error element and unless its first function
    // answered "OK".
    whole,
    // Only an error element fails the call: the replies of batches, whose functions each
    // answer for their own record.
    errorOnly,
  };
  // Pushes the function (unless the writer pushed its own), posts to the bag's URL and
  // checks the reply; the transport's code.
  int Send(Transfer::ITransferDetails& bag, response& reply, bool pushFunction = true,
           ReplyCheck check = ReplyCheck::whole);

 private:
  struct soap* m_soap;
  Attachments m_attachments;
  int m_savedOutputMode;
  const struct Namespace* m_savedNamespaces;
  const char* m_savedEncodingStyle;
  // The attachment streams, given back so that the next call on a kept connection has none.
  decltype(soap::fmimewriteopen) m_savedWriteOpen;
  decltype(soap::fmimewrite) m_savedWrite;
  decltype(soap::fmimewriteclose) m_savedWriteClose;
  decltype(soap::fmimereadopen) m_savedReadOpen;
  decltype(soap::fmimeread) m_savedRead;
  decltype(soap::fmimereadclose) m_savedReadClose;
  request m_request;
  fn* m_function;
};

// The request writer of a function without arguments.
int SendEmptyRequest(struct soap* soap, Transfer::ITransferDetails* details, response& reply,
                     const char* wireName);

}  // namespace OZWebSync
