#include "platform/curl_transfer.h"

#include <utility>

#include "platform/reply_text.h"
#include "util/error.h"

namespace korvane {
namespace {

constexpr const char* kReplyTooLarge = "Reply larger than 16 MiB";
constexpr const char* kStopped = "Request stopped";

// How long one wait for the request may last. It is woken earlier by the
// request itself, by libcurl's own timers, and by a stop.
constexpr int kWaitMilliseconds = 1000;

// The codes the ports name are libcurl's own.
static_assert(kTransferCannotResolveProxy == CURLE_COULDNT_RESOLVE_PROXY &&
              kTransferCannotResolveHost == CURLE_COULDNT_RESOLVE_HOST &&
              kTransferCannotConnect == CURLE_COULDNT_CONNECT &&
              kTransferTimedOut == CURLE_OPERATION_TIMEDOUT);

void EnsureCurlInitialised() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) {
    Raise(ErrorKind::kInvalidArgument,
          std::string("Cannot initialise libcurl: ") + curl_easy_strerror(result));
  }
}

template <typename Value>
void SetOption(CURL* handle, CURLoption option, Value value) {
  const CURLcode result = curl_easy_setopt(handle, option, value);
  if (result != CURLE_OK) {
    Raise(ErrorKind::kInvalidArgument,
          std::string("libcurl refused an option: ") + curl_easy_strerror(result));
  }
}

// Clears the flag however Fetch ends.
class ExecutingScope {
 public:
  explicit ExecutingScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~ExecutingScope() { flag_ = false; }
  ExecutingScope(const ExecutingScope&) = delete;
  ExecutingScope& operator=(const ExecutingScope&) = delete;

 private:
  bool& flag_;
};

// The reason phrase of a status line ("HTTP/1.1 404 Not Found\r\n" gives
// "Not Found"); empty when there is none, as in HTTP/2. The site writes it,
// and it ends up in a status text on the bus: it is cut short and made UTF-8
// like a body.
std::string ReasonPhrase(std::string_view line) {
  constexpr std::size_t kMaxReasonBytes = 200;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
    line.remove_suffix(1);
  const std::size_t code = line.find(' ');
  if (code == std::string_view::npos) return {};
  const std::size_t reason = line.find(' ', code + 1);
  if (reason == std::string_view::npos) return {};
  return ReplyBodyToUtf8(std::string(line.substr(reason + 1, kMaxReasonBytes)));
}

struct StatusText {
  long code;
  const char* text;
};

// For a status line without a phrase: the usual ones, else a plain word.
constexpr StatusText kStatusTexts[] = {
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {429, "Too Many Requests"},
    {500, "Internal Server Error"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
};

std::string StatusTextOf(long code, std::string reason) {
  if (!reason.empty()) return reason;
  for (const StatusText& known : kStatusTexts) {
    if (known.code == code) return known.text;
  }
  return "HTTP status";
}

bool IsSuccess(long status) {
  return status >= 200 && status <= 299;
}

}  // namespace

void TransferStop::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (CURLM* running : running_)
    curl_multi_wakeup(running);
}

bool TransferStop::Stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool TransferStop::Add(CURLM* running) {
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  running_.push_back(running);
  return true;
}

void TransferStop::Remove(CURLM* running) {
  std::lock_guard lock(mutex_);
  std::erase(running_, running);
}

struct CurlTransfer::Reception {
  std::string body;
  bool tooLarge = false;
  std::string reason;  // of the last status line: a proxy's comes first
};

CurlTransfer::CurlTransfer(std::function<void(int state)> onState,
                           std::chrono::milliseconds requestTimeout,
                           std::shared_ptr<TransferStop> stop)
    : onState_(std::move(onState)), stop_(std::move(stop)) {
  EnsureCurlInitialised();
  handle_ = curl_easy_init();
  if (handle_ == nullptr) Raise(ErrorKind::kInvalidArgument, "Cannot create a libcurl handle");
  multi_ = curl_multi_init();
  if (multi_ == nullptr) {
    curl_easy_cleanup(handle_);
    Raise(ErrorKind::kInvalidArgument, "Cannot create a libcurl handle");
  }
  try {
    // CURLOPT_PROXY stays unset: that is what makes libcurl read the proxy
    // from the environment.
    SetOption(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(handle_, CURLOPT_DEFAULT_PROTOCOL, "http");
    SetOption(handle_, CURLOPT_FOLLOWLOCATION, 0L);
    SetOption(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(requestTimeout.count()));
    SetOption(handle_, CURLOPT_ERRORBUFFER, errorBuffer_);
    SetOption(handle_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBodyData);
    SetOption(handle_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
  } catch (...) {
    curl_easy_cleanup(handle_);
    curl_multi_cleanup(multi_);
    throw;
  }
}

CurlTransfer::~CurlTransfer() {
  curl_easy_cleanup(handle_);
  curl_multi_cleanup(multi_);
}

std::string CurlTransfer::Fetch(const std::string& url) {
  // One handle cannot run two requests; a state handler that fetches again
  // must wait for this one.
  if (executing_) Raise(ErrorKind::kInvalidArgument, "A request is still running");
  ExecutingScope executing(executing_);
  responseCode_ = 0;
  responseInfo_.clear();
  errorBuffer_[0] = '\0';

  Reception reception;
  SetOption(handle_, CURLOPT_URL, url.c_str());
  SetOption(handle_, CURLOPT_WRITEDATA, &reception);
  SetOption(handle_, CURLOPT_HEADERDATA, &reception);
  const CURLcode result = Perform();
  SetOption(handle_, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  SetOption(handle_, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));

  if (reception.tooLarge) {
    Fail(result, kReplyTooLarge);
  } else if (result == CURLE_ABORTED_BY_CALLBACK) {
    Fail(result, kStopped);
  } else if (result != CURLE_OK) {
    Fail(result, errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(result));
  }
  long status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  std::string body = ReplyBodyToUtf8(std::move(reception.body));
  // An error page, a redirect's body or a "not found" page is no quote
  // reply; only the proxy's page is read whatever its status says.
  if (!IsSuccess(status) && body.find(kProxyPageMarker) == std::string::npos) {
    Fail(status, StatusTextOf(status, std::move(reception.reason)));
  }
  onState_(kStateResponseCompleted);
  return body;
}

// curl_easy_perform, but on a multi handle of our own, which a stop from
// another thread can wake: the easy interface would go on waiting for the
// site until the request's time-out.
CURLcode CurlTransfer::Perform() {
  if (stop_ != nullptr && !stop_->Add(multi_)) return CURLE_ABORTED_BY_CALLBACK;
  CURLcode result = CURLE_OK;
  if (curl_multi_add_handle(multi_, handle_) != CURLM_OK) {
    result = CURLE_FAILED_INIT;
  } else {
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int left = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi_, &left)) {
          if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        break;
      }
      if (stop_ != nullptr && stop_->Stopped()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      if (curl_multi_poll(multi_, nullptr, 0, kWaitMilliseconds, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
    // Also what ends a request in the middle: its connection is closed.
    curl_multi_remove_handle(multi_, handle_);
  }
  if (stop_ != nullptr) stop_->Remove(multi_);
  return result;
}

void CurlTransfer::Fail(long code, std::string text) {
  responseCode_ = code;
  responseInfo_ = std::move(text);
  onState_(kStateError);
  Raise(ErrorKind::kInvalidArgument, responseInfo_);
}

std::size_t CurlTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    try {
      static_cast<Reception*>(context)->reason = ReasonPhrase(line);
    } catch (...) {
      return 0;  // out of memory: libcurl reports a write error
    }
  }
  return bytes;
}

std::size_t CurlTransfer::OnBodyData(char* data, std::size_t size, std::size_t count,
                                     void* context) {
  // Returning anything but `bytes` makes libcurl abort the request.
  const std::size_t bytes = size * count;
  auto& reception = *static_cast<Reception*>(context);
  if (reception.body.size() + bytes > kMaxReplyBytes) {
    reception.tooLarge = true;
    return 0;
  }
  try {
    reception.body.append(data, bytes);
  } catch (...) {
    return 0;  // out of memory: libcurl reports a write error
  }
  return bytes;
}

}  // namespace korvane
