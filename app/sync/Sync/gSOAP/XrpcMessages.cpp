#include "app/sync/Sync/gSOAP/XrpcMessages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <sstream>

#include "app/sync/Sync/gSOAP/CSoapCallState.h"
#include "app/sync/Sync/gSOAP/CWebServiceLog.h"
#include "formats/transfer/ITransferDetails.h"
#include "formats/webcall/error/CSoapException.h"
#include "pf/TextConversion.h"

namespace OZWebSync {

struct Namespace xrpcNamespaces[] = {{" ", kXrpcNamespaceURI, nullptr, nullptr},
                                     {nullptr, nullptr, nullptr, nullptr}};

namespace {

// The product and build the service sees in every request.
constexpr char kProductNameAndVersion[] = "Refloom 20.4";
constexpr char kBuildNumber[] = "18004";
constexpr char kOctetStream[] = "application/octet-stream";
constexpr char kContentIdFormat[] = "cid:id%d";
// Errors the attachment streams record on the context.
constexpr int kStreamError = -1;

const std::string kNoName;

std::string* newText(struct soap* soap, const std::string& text) {
  std::string* made = soap_new_std__string(soap);
  if (!made) throw CSoapException(SOAP_EOM, "", "");
  *made = text;
  return made;
}

// Sends the request and reads the reply through the context's current settings.
int exchange(struct soap* soap, const std::string& url, request& message, response& reply) {
  if (soap_connect(soap, url.c_str(), nullptr) || message.soap_put(soap, "request", nullptr) ||
      soap_end_send(soap)) {
    return soap_closesock(soap);
  }
  if (soap_begin_recv(soap) || !reply.soap_get(soap, "response", nullptr)) {
    if (!soap->error) soap->error = SOAP_TAG_MISMATCH;
    return soap_closesock(soap);
  }
  // Finishing the receive reads the attachments that follow the document.
  if (soap_end_recv(soap)) return soap_closesock(soap);
  soap_closesock(soap);
  return SOAP_OK;
}

// Ends one exchange: its bytes go to the log, with its outcome.
int logged(struct soap* soap, int result) {
  CSoapCallState* state = CSoapCallState::Of(soap);
  if (state && state->log) {
    state->log->Flush();
    state->log->Trace("status " + std::to_string(soap->status) + ", result " +
                      std::to_string(result));
  }
  return result;
}

void closeUpload(struct soap* soap) {
  CSoapCallState* state = CSoapCallState::Of(soap);
  if (state && state->uploadFile) {
    std::fclose(state->uploadFile);
    state->uploadFile = nullptr;
  }
}

}  // namespace

void _get_appID(std::string& id) {
  id = std::string("app.id=") + kProductNameAndVersion + " \"\" [bld " + kBuildNumber + "]";
}

void _add_value(struct soap* soap, const std::string& name, const std::wstring& value,
                std::vector<val*>& vals) {
  val* made = soap_new_val(soap);
  if (!made) throw CSoapException(SOAP_EOM, "", "");
  if (!name.empty()) made->name = newText(soap, name);
  made->__item = value;
  vals.push_back(made);
}

std::wstring _group_type(std::int64_t kind) {
  if (kind == 8) return L"3";
  if (kind == 4) return L"2";
  return L"1";
}

int _send_request(struct soap* soap, const std::string& url, request& message, response& reply) {
  std::string id;
  _get_appID(id);
  message.src = newText(soap, id);
  soap_begin(soap);
  message.soap_serialize(soap);
  return logged(soap, exchange(soap, url, message, reply));
}

int _open_data(struct soap* soap, int index, const std::wstring& path, _xop__Include& record) {
  record = _xop__Include();
  CSoapCallState* state = CSoapCallState::Of(soap);
  const std::optional<std::string> file = pf::wideToUtf8(path);
  std::FILE* opened = file ? std::fopen(file->c_str(), "rb") : nullptr;
  if (!opened) {
    soap->error = kStreamError;
    return kStreamError;
  }
  if (state) {
    if (state->uploadFile) std::fclose(state->uploadFile);
    state->uploadFile = opened;
  }
  char id[32];
  std::snprintf(id, sizeof id, kContentIdFormat, index);
  record.__ptr = reinterpret_cast<unsigned char*>(opened);
  record.__size = 0;
  record.id = soap_strdup(soap, id);
  record.type = soap_strdup(soap, kOctetStream);
  record.options = nullptr;
  soap_set_omode(soap, SOAP_IO_CHUNK);
  return SOAP_OK;
}

int _put_data(struct soap* soap, const std::string& url, request& message, response& reply) {
  std::string id;
  _get_appID(id);
  message.src = newText(soap, id);
  soap_begin(soap);
  // The walk that finds the attachments: an include whose record has a content id is one
  // part of the message, referenced by its href alone.
  std::vector<include*> attachments;
  for (fn* function : message.fn_) {
    if (!function || !function->list_) continue;
    for (map* arguments : function->list_->map_) {
      if (arguments && arguments->include_ && arguments->include_->xop__Include &&
          arguments->include_->xop__Include->id)
        attachments.push_back(arguments->include_);
    }
  }
  if (attachments.empty()) {
    // Nothing to attach: a plain post.
    soap_clr_omode(soap, SOAP_ENC_MTOM | SOAP_ENC_MIME | SOAP_IO);
    soap_set_omode(soap, SOAP_IO_STORE);
  } else {
    soap_set_omode(soap, SOAP_ENC_MTOM);
    soap_set_mime(soap, nullptr, nullptr);
    for (include* attachment : attachments) {
      _xop__Include* record = attachment->xop__Include;
      std::string contentId = record->id;
      if (contentId.rfind("cid:", 0) == 0) contentId = "<" + contentId.substr(4) + ">";
      if (soap_set_mime_attachment(soap, reinterpret_cast<const char*>(record->__ptr),
                                   static_cast<std::size_t>(record->__size), SOAP_MIME_BINARY,
                                   record->type, soap_strdup(soap, contentId.c_str()), nullptr,
                                   nullptr)) {
        closeUpload(soap);
        return soap->error;
      }
      attachment->xop__Include = nullptr;
    }
  }
  message.soap_serialize(soap);
  const int result = logged(soap, exchange(soap, url, message, reply));
  // A send that failed before the stream was opened or finished leaves the file open.
  closeUpload(soap);
  return result;
}

void* _mime_read_open(struct soap*, void* handle, const char*, const char*, const char*) {
  return handle;
}

std::size_t _mime_read(struct soap* soap, void* handle, char* buffer, std::size_t length) {
  if (!handle) return 0;
  return std::fread(buffer, 1, length, static_cast<std::FILE*>(handle));
}

void _mime_read_close(struct soap* soap, void* handle) {
  CSoapCallState* state = CSoapCallState::Of(soap);
  if (state && state->uploadFile == handle) state->uploadFile = nullptr;
  if (handle) std::fclose(static_cast<std::FILE*>(handle));
}

bool IsPermittedServiceUrl(const std::string& url) {
  std::string lowered = url;
  for (char& c : lowered)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered.rfind("https://", 0) == 0) return true;
  if (lowered.rfind("http://", 0) != 0) return false;
  const std::string rest = lowered.substr(7);
  std::string host;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    host = rest.substr(0, close + 1);
  } else {
    host = rest.substr(0, rest.find_first_of(":/?#"));
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

Transfer::ITransferDetails& RequireDetails(Transfer::ITransferDetails* details) {
  if (!details) throw Transfer::errNoSuchKey;
  return *details;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  return name.find("..") == std::string::npos;
}

void* _mime_write_open(struct soap* soap, void* unused, const char* id, const char* type,
                       const char* description, enum soap_mime_encoding encoding) {
  CSoapCallState* state = CSoapCallState::Of(soap);
  if (!state || !IsPlainFileName(state->downloadName)) {
    soap->error = kStreamError;
    return nullptr;
  }
  const std::filesystem::path path = state->downloadFolder / state->downloadName;
  // Owner-only, and never through a link that someone else placed there.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    soap->error = kStreamError;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    soap->error = kStreamError;
    return nullptr;
  }
  return file;
}

int _mime_write(struct soap* soap, void* handle, const char* buffer, std::size_t length) {
  std::FILE* file = static_cast<std::FILE*>(handle);
  // What goes to the file is not held: the reply's bound leaves it out.
  if (CSoapCallState* state = CSoapCallState::Of(soap)) state->Streamed(length);
  while (length > 0) {
    const std::size_t written = std::fwrite(buffer, 1, length, file);
    if (written == 0) {
      soap->errnum = errno;
      return kStreamError;
    }
    buffer += written;
    length -= written;
  }
  return SOAP_OK;
}

void _mime_write_close(struct soap* soap, void* handle) {
  if (handle) std::fclose(static_cast<std::FILE*>(handle));
}

int ParseReplyText(struct soap* soap, const std::string& text, response& reply) {
  const struct Namespace* saved = soap->namespaces;
  soap_set_namespaces(soap, xrpcNamespaces);
  std::istringstream in(text);
  soap->is = &in;
  soap_begin(soap);
  if (soap_begin_recv(soap) == SOAP_OK && reply.soap_get(soap, "response", nullptr))
    soap_end_recv(soap);
  else if (soap->error == SOAP_OK)
    soap->error = SOAP_TAG_MISMATCH;
  soap->is = nullptr;
  const int result = soap->error;
  soap_set_namespaces(soap, saved);
  return result;
}

void FailXRPCError(const response& reply) {
  const error* fault = reply.error_;
  if (!fault) {
    const fn* first = FirstFunction(reply);
    if (first) fault = first->error_;
  }
  if (!fault) return;
  FailSoapError(SoapError::kFault, fault->code ? fault->code->c_str() : "", fault->__item.c_str());
}

const fn* FirstFunction(const response& reply) {
  if (!reply.fn_ || reply.fn_->empty()) return nullptr;
  return reply.fn_->front();
}

bool IsOK(const fn* function) {
  return function && function->rc && *function->rc == kResultOK;
}

const std::string& NameOf(const val* value) {
  return value && value->name ? *value->name : kNoName;
}

const std::string& NameOf(const list* values) {
  return values && values->name ? *values->name : kNoName;
}

CRequestFrame::CRequestFrame(struct soap* soap, const char* wireName, Attachments attachments)
    : m_soap(soap),
      m_attachments(attachments),
      m_savedOutputMode(soap->omode),
      m_savedNamespaces(soap->namespaces),
      m_savedEncodingStyle(soap->encodingStyle),
      m_savedWriteOpen(soap->fmimewriteopen),
      m_savedWrite(soap->fmimewrite),
      m_savedWriteClose(soap->fmimewriteclose),
      m_savedReadOpen(soap->fmimereadopen),
      m_savedRead(soap->fmimeread),
      m_savedReadClose(soap->fmimereadclose) {
  soap_set_namespaces(soap, xrpcNamespaces);
  soap->encodingStyle = nullptr;
  soap_set_omode(soap, SOAP_IO_STORE | SOAP_IO_KEEPALIVE);
  if (CSoapCallState* state = CSoapCallState::Of(soap);
      state && attachments != Attachments::none && state->transferSeconds > 0)
    state->AllowCallSeconds(state->transferSeconds);
  if (attachments == Attachments::download) {
    soap->fmimewriteopen = _mime_write_open;
    soap->fmimewrite = _mime_write;
    soap->fmimewriteclose = _mime_write_close;
  } else if (attachments == Attachments::upload) {
    soap_set_omode(soap, SOAP_ENC_MTOM);
    soap->fmimereadopen = _mime_read_open;
    soap->fmimeread = _mime_read;
    soap->fmimereadclose = _mime_read_close;
  }
  m_function = NewFunction(wireName);
  m_function->list_ = NewList(nullptr);
}

CRequestFrame::~CRequestFrame() {
  closeUpload(m_soap);
  m_soap->omode = m_savedOutputMode;
  soap_set_namespaces(m_soap, m_savedNamespaces);
  m_soap->encodingStyle = m_savedEncodingStyle;
  m_soap->fmimewriteopen = m_savedWriteOpen;
  m_soap->fmimewrite = m_savedWrite;
  m_soap->fmimewriteclose = m_savedWriteClose;
  m_soap->fmimereadopen = m_savedReadOpen;
  m_soap->fmimeread = m_savedRead;
  m_soap->fmimereadclose = m_savedReadClose;
}

std::wstring CRequestFrame::Require(Transfer::ITransferDetails& bag, const wchar_t* key) const {
  std::wstring value;
  Transfer::ThrowOnError(Transfer::GetString(bag, key, value));
  return value;
}

bool CRequestFrame::Optional(Transfer::ITransferDetails& bag, const wchar_t* key,
                             std::wstring& value, bool notEmpty) const {
  std::wstring text;
  if (Transfer::GetString(bag, key, text) != Transfer::errNone) return false;
  if (notEmpty && text.empty()) return false;
  value = std::move(text);
  return true;
}

fn* CRequestFrame::NewFunction(const char* wireName) const {
  fn* made = soap_new_fn(m_soap);
  if (!made) throw CSoapException(SOAP_EOM, "", "");
  made->name = newText(m_soap, wireName);
  return made;
}

list* CRequestFrame::NewList(const char* name) const {
  list* made = soap_new_list(m_soap);
  if (!made) throw CSoapException(SOAP_EOM, "", "");
  if (name && *name) made->name = newText(m_soap, name);
  return made;
}

map* CRequestFrame::NewMap(const char* name) const {
  map* made = soap_new_map(m_soap);
  if (!made) throw CSoapException(SOAP_EOM, "", "");
  if (name && *name) made->name = newText(m_soap, name);
  return made;
}

void CRequestFrame::AddValue(std::vector<val*>& vals, const char* name,
                             const std::wstring& value) const {
  _add_value(m_soap, name ? name : "", value, vals);
}

int CRequestFrame::Send(Transfer::ITransferDetails& bag, response& reply, bool pushFunction,
                        ReplyCheck check) {
  if (pushFunction) m_request.fn_.push_back(m_function);
  std::string url;
  Transfer::ThrowOnError(Transfer::GetString(bag, Transfer::akFileAttachmentsXRPCServiceUrl, url));
  if (!IsPermittedServiceUrl(url))
    throw CSoapException(SoapError::kSslError, "",
                         "The online sync service is reached over HTTPS only.");
  // What the request needs of the bag is in the context now.
  if (CSoapCallState* state = CSoapCallState::Of(m_soap); state && state->requestBuilt)
    state->requestBuilt();
  const int result = m_attachments == Attachments::upload
                         ? _put_data(m_soap, url, m_request, reply)
                         : _send_request(m_soap, url, m_request, reply);
  if (result != SOAP_OK) return result;
  FailXRPCError(reply);
  if (check == ReplyCheck::whole && !IsOK(FirstFunction(reply))) {
    // A reply without a result, or one that reports none, is no success.
    throw CSoapException(SoapError::kFault, "",
                         "The online sync service did not complete the request.");
  }
  return result;
}

int SendEmptyRequest(struct soap* soap, Transfer::ITransferDetails* details, response& reply,
                     const char* wireName) {
  Transfer::ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  return frame.Send(bag, reply);
}

}  // namespace OZWebSync
