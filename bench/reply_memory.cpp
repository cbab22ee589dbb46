// Peak memory of one post whose reply carries a large body, ours beside
// libcurl collecting into a string: each post runs in a child process of its
// own, and the figure is the child's peak resident size above what it held
// before the post, over the body's size. Bodies of 64 and 256 MiB (or the
// sizes given in MiB), framed by length, chunked and to the close.
//   reply_memory_peak [MIB...]
// Exits non-zero when one of ours peaks above kGoal times the body.
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/reply_server.h"
#include "gateway/http_client.h"

namespace tarvexo {
namespace {

using bench::ReplyServer;

constexpr double kGoal = 1.5;
constexpr std::size_t kMiB = 1 << 20;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::size_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1)) * 1024;
  return 0;
}

// Starts the peak anew from the present resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::size_t PostOurs(const std::string& url) {
  TIdHTTP http;
  http.MaxReplySize = 0;
  std::vector<std::string> lines = {"content=x", "dataTypestring"};
  return http.PostForm(url, lines).size();
}

std::size_t PostCurl(const std::string& url) {
  std::string body;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "content=x&dataTypestring&");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const bool ok = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_cleanup(curl);
  return ok ? body.size() : 0;
}

// The peak above the baseline of one post in a child process; 0 when the
// post failed or returned a body of another size.
std::size_t PeakOfOnePost(std::size_t (*post)(const std::string&), const std::string& url,
                          std::size_t bodySize) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    ResetPeak();
    const std::size_t baseline = StatusBytes("VmRSS");
    std::size_t peak = 0;
    try {
      if (post(url) == bodySize) peak = StatusBytes("VmHWM") - baseline;
    } catch (...) {
    }
    [[maybe_unused]] const ssize_t n = write(pipeFds[1], &peak, sizeof peak);
    _exit(0);
  }
  close(pipeFds[1]);
  std::size_t peak = 0;
  if (read(pipeFds[0], &peak, sizeof peak) != sizeof peak) peak = 0;
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  return peak;
}

}  // namespace
}  // namespace tarvexo

int main(int argc, char** argv) {
  using namespace tarvexo;
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10) * kMiB);
  if (sizes.empty()) sizes = {64 * kMiB, 256 * kMiB};

  curl_global_init(CURL_GLOBAL_DEFAULT);
  ReplyServer server;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/sdk/send";
  const struct {
    const char* name;
    ReplyServer::Framing framing;
  } framings[] = {{"length", ReplyServer::Framing::Length},
                  {"chunked", ReplyServer::Framing::Chunked},
                  {"to the close", ReplyServer::Framing::ToClose}};

  std::printf("peak resident size of one post above the process's own, over the body size\n");
  std::printf("%-13s %9s  %14s %6s  %14s %6s  %s\n", "framing", "body MiB", "ours MiB", "ratio",
              "libcurl MiB", "ratio", "goal");
  bool missed = false;
  for (const std::size_t size : sizes) {
    for (const auto& f : framings) {
      server.SetReply(f.framing, size);
      const std::size_t ours = PeakOfOnePost(PostOurs, url, size);
      const std::size_t curl = PeakOfOnePost(PostCurl, url, size);
      const double oursRatio = static_cast<double>(ours) / static_cast<double>(size);
      const double curlRatio = static_cast<double>(curl) / static_cast<double>(size);
      const bool met = ours > 0 && oursRatio <= kGoal;
      missed = missed || !met;
      std::printf("%-13s %9zu  %14.1f %6.2f  %14.1f %6.2f  %s\n", f.name, size / kMiB,
                  static_cast<double>(ours) / kMiB, oursRatio, static_cast<double>(curl) / kMiB,
                  curlRatio, met ? "<= 1.5: met" : "<= 1.5: MISSED");
    }
  }
  curl_global_cleanup();
  return missed ? 1 : 0;
}
