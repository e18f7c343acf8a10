#include "support/scripted_site.h"

#include <glib.h>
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

bool RunMainLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  bool timedOut = false;
  const guint timeout = g_timeout_add(
      static_cast<guint>(timeoutMs),
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timedOut);
  while (!done() && !timedOut)
    g_main_context_iteration(nullptr, TRUE);
  if (!timedOut) g_source_remove(timeout);
  return !timedOut;
}

void PostToMainLoop(std::function<void()> call) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(call)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string Fixture(const std::string& relativePath) {
  const char* root = std::getenv("KORVANE_FIXTURES");
  const std::string path = std::string(root ? root : "tests/fixtures") + "/" + relativePath;
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "missing fixture " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace korvane::testing
