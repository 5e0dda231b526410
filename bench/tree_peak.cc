// The peak memory of a process together with all its descendants, which GNU time cannot
// give (its "maximum resident set size" is that of the largest single process): runs the
// command and, every few milliseconds until it ends, sums the memory of every process of its
// tree (read from /proc), keeping the largest sums. Linux only, a benchmark tool.
//
//   tree_peak [-i MS] [-o FILE] -- COMMAND [ARG...]
//
// Prints (to FILE, else to stderr) the peak of the tree's summed resident set sizes (RSS:
// pages shared by several processes count once in each), the peak of its summed proportional
// set sizes (PSS: a shared page divided among its sharers, so the sum is what the tree holds),
// the largest number of processes seen at once, and the number of samples. Ends with the
// command's exit status.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Parent of every process now in /proc.
std::map<pid_t, pid_t> Parents() {
  std::map<pid_t, pid_t> parents;
  DIR* proc = opendir("/proc");
  if (!proc) return parents;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: comm may hold blanks and parentheses, so read after the last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long ppid = 0;
    if (rest >> state >> ppid) parents[static_cast<pid_t>(pid)] = static_cast<pid_t>(ppid);
  }
  closedir(proc);
  return parents;
}

// A "Name:   123 kB" field of a /proc file, in kB; 0 when absent (a process that ended).
long Field(const std::string& path, const char* name) {
  std::ifstream in(path);
  const std::size_t n = std::strlen(name);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, n, name) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int intervalMs = 10;
  const char* outPath = nullptr;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "-i") == 0 && i + 1 < argc) {
      intervalMs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      outPath = argv[++i];
    } else {
      std::fprintf(stderr, "usage: tree_peak [-i MS] [-o FILE] -- COMMAND [ARG...]\n");
      return 2;
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: tree_peak [-i MS] [-o FILE] -- COMMAND [ARG...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("tree_peak: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[i + 1], argv + i + 1);
    std::perror("tree_peak: exec");
    _exit(127);
  }
  long peakRss = 0, peakPss = 0;
  std::size_t peakProcesses = 0, samples = 0;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    // The tree: the child and every process whose chain of parents reaches it.
    const std::map<pid_t, pid_t> parents = Parents();
    std::set<pid_t> tree{child};
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [pid, ppid] : parents) {
        if (tree.count(ppid) && tree.insert(pid).second) grew = true;
      }
    }
    long rss = 0, pss = 0;
    for (const pid_t pid : tree) {
      const std::string base = "/proc/" + std::to_string(pid);
      rss += Field(base + "/status", "VmRSS:");
      pss += Field(base + "/smaps_rollup", "Pss:");
    }
    peakRss = std::max(peakRss, rss);
    peakPss = std::max(peakPss, pss);
    peakProcesses = std::max(peakProcesses, tree.size());
    ++samples;
    std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
  }
  FILE* out = outPath ? std::fopen(outPath, "w") : stderr;
  if (!out) out = stderr;
  std::fprintf(out, "tree peak RSS (kB): %ld\ntree peak PSS (kB): %ld\nprocesses at once: %zu\nsamples: %zu\n",
               peakRss, peakPss, peakProcesses, samples);
  if (out != stderr) std::fclose(out);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}
