/*
 * Builds the input files and archives that tests feed to the code under test. Nested archives come
 * from running the 7zz program through the shell, so it must be on the path; archives with links,
 * FIFOs or freely chosen entry names are written directly with libarchive. The helpers report
 * failures as fatal gtest assertions, which end only the helper itself, so a caller carries on
 * unless it checks for them.
 */
#include "cli/archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace histconv::testing {

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace

void WriteTextFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string, not as a failure.
std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Relative names in args resolve against folder, because the shell changes there first. The three
// -bs switches silence output, progress and error text, leaving the exit status as the only
// signal.
void Run7zz(const std::string& folder, const std::vector<std::string>& args) {
  std::string cmd = "cd " + Quote(folder) + " && 7zz";
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " -bso0 -bsp0 -bse0";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

std::string MakeHistoryArchive(const std::string& folder, const std::string& sourceName,
                               const std::map<std::string, std::string>& files,
                               const std::string& outerType, const std::string& innerType) {
  // Gives each call in this process its own scratch folder, even when several share one parent.
  static int counter = 0;
  const std::string work = folder + "/make" + std::to_string(++counter);
  fs::create_directories(work + "/in");
  std::vector<std::string> names;
  for (const auto& [name, content] : files) {
    fs::create_directories(fs::path(work + "/in/" + name).parent_path());
    WriteTextFile(work + "/in/" + name, content);
    names.push_back(name);
  }
  const std::string stem = fs::path(sourceName).stem().string();
  std::vector<std::string> inner = {"a", "-t" + innerType, "../" + stem + ".inner"};
  inner.insert(inner.end(), names.begin(), names.end());
  Run7zz(work + "/in", inner);
  // 7zz adds an extension to an archive name that has none, so the inner archive is built with one
  // and then renamed. For a.htr, a.inner becomes a, the single member of the outer archive.
  fs::rename(work + "/" + stem + ".inner", work + "/" + stem);
  Run7zz(work, {"a", "-t" + outerType, "../" + sourceName, stem});
  fs::remove_all(work);
  return folder + "/" + sourceName;
}

std::map<std::string, std::string> HistoryFiles(const std::string& stem) {
  return {
      {stem + ".xml", "<?xml version=\"1.0\"?>\n<export><ormelia><item id=\"1\"/></ormelia></export>\n"},
      {stem + ".parhist", std::string("PARHIST\0\1\2", 10)},
      {stem + ".sethist", std::string("SETHIST\0\3\4", 10)},
  };
}

void WriteArchive(const std::string& path, const std::string& format,
                  const std::vector<ArchiveEntry>& entries) {
  archive* a = archive_write_new();
  ASSERT_EQ(archive_write_set_format_by_name(a, format.c_str()), ARCHIVE_OK) << format;
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << path;
  for (const ArchiveEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, 0644);
    switch (e.kind) {
      case ArchiveEntry::kFile:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size goes into the header, so it must be set before the header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case ArchiveEntry::kDir:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case ArchiveEntry::kSymlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case ArchiveEntry::kHardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case ArchiveEntry::kFifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name << archive_error_string(a);
    // Only regular files carry data; for links, content is the target and is already in the
    // header.
    if (e.kind == ArchiveEntry::kFile && !e.content.empty()) {
      ASSERT_EQ(archive_write_data(a, e.content.data(), e.content.size()),
                static_cast<la_ssize_t>(e.content.size()));
    }
    archive_entry_free(entry);
  }
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
}

}  // namespace histconv::testing
