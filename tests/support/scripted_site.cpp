#include "support/scripted_site.h"

namespace korvane::testing_support {

ScriptedSite::ScriptedSite()
    : fallback_(Page("")),
      server_([this](const HttpRequest& request) { return Answer(request); }) {}

HttpResponse Page(std::string body) {
  HttpResponse response;
  response.body = std::move(body);
  return response;
}

void ScriptedSite::Script(std::vector<HttpResponse> replies) {
  std::lock_guard lock(mutex_);
  replies_.assign(replies.begin(), replies.end());
}

void ScriptedSite::SetFallback(HttpResponse reply) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(reply);
}

void ScriptedSite::SetReplyFor(const std::string& path, HttpResponse reply) {
  std::lock_guard lock(mutex_);
  byPath_[path] = std::move(reply);
}

std::vector<HttpRequest> ScriptedSite::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> ScriptedSite::Batches() const {
  std::vector<std::string> batches;
  for (const HttpRequest& request : Requests()) {
    batches.push_back(request.path.substr(request.path.rfind('=') + 1));
  }
  return batches;
}

HttpResponse ScriptedSite::Answer(const HttpRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  if (const auto own = byPath_.find(request.path); own != byPath_.end()) return own->second;
  if (replies_.empty()) return fallback_;
  HttpResponse reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

}  // namespace korvane::testing_support
