#include "support/scripted_site.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace korvane::testing {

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
  if (replies_.empty()) return fallback_;
  HttpResponse reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

std::string Fixture(const std::string& relativePath) {
  const char* root = std::getenv("KORVANE_FIXTURES");
  const std::string path = std::string(root ? root : "tests/fixtures") + "/" + relativePath;
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "missing fixture " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace korvane::testing
