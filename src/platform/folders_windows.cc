// Folders on Windows: the wide calls, long paths in the "\\?\" form; private folders get an
// access list that lets only their owner in.
#include "platform/api_windows.h"

#include <aclapi.h>

#include <cerrno>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/file_error_windows.h"
#include "platform/handles_windows.h"
#include "platform/system_env.h"
#include "platform/wide_text_windows.h"
#include "text/path_style.h"
#include "text/path_text.h"

namespace histconv {

namespace {

using win::FindHandle;
using win::Handle;
using win::IsBusy;
using win::IsMissing;
using win::WithoutTrailingSeparators;

// Makes, removes, lists and checks folders through the wide Windows calls, turning refused calls
// into FileError or, for the questions, into false or an absent value. Removal walks the tree
// depth first and carries on past busy entries, so RemoveTree reports them once at the end. For
// private folders, UserSid finds the process's user and OwnerOnlyDescriptor builds an access list
// around that identifier; MakeUniqueDir creates the folder with it, and IsPrivateFolder checks an
// existing folder against the same user. These helpers pass raw pointers to one another, so the
// object that owns the memory must outlive its users.
struct LocalFreer {
  void operator()(void* p) const { ::LocalFree(p); }
};

// The entries directly in a folder whose attributes pass keep.
template <typename Keep>
std::vector<std::string> ListEntries(const std::string& path, Keep keep) {
  std::vector<std::string> names;
  // Trailing separators go first because the "\\?\" form switches off path clean-up: a doubled
  // separator before the star would not be collapsed.
  const std::wstring pattern = win::ExtendedPath(WithoutTrailingSeparators(path)) + L"\\*";
  WIN32_FIND_DATAW data;
  HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return names;   // a root with nothing in it
    throw win::FileErrorFrom("не удается прочитать папку " + path, err);
  }
  // Wrapped after the check above, since FindClose's deleter does not filter out
  // INVALID_HANDLE_VALUE.
  FindHandle find(h);
  for (;;) {
    // The view points into data, which the next FindNextFileW overwrites, so the name is converted
    // to its own string before the loop moves on.
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L".." && keep(data.dwFileAttributes)) {
      names.push_back(win::Narrow(name));
    }
    if (!::FindNextFileW(find.get(), &data)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_NO_MORE_FILES) return names;
      throw win::FileErrorFrom("не удается прочитать папку " + path, err);
    }
  }
}

// Removes a folder tree given in the "\\?\" form. Returns false when something in it is
// busy (the rest is removed); throws FileError on other refusals.
bool RemoveTreeAt(const std::wstring& folder, const std::string& shownPath) {
  bool complete = true;
  {
    // The inner block closes the search handle before the folder itself is removed; an open search
    // would keep the folder in use.
    WIN32_FIND_DATAW data;
    HANDLE h = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                  FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (IsMissing(err)) return true;
      throw win::FileErrorFrom("не удается удалить папку " + shownPath, err);
    }
    FindHandle find(h);
    do {
      const std::wstring_view name = data.cFileName;
      // In a do-while loop continue jumps to the condition, so FindNextFileW still moves on to the
      // next entry.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + L"\\" + std::wstring(name);
      const DWORD attributes = data.dwFileAttributes;
      bool removed;
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A link to a folder goes itself; what it points to is not this tree's.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
          // A busy file deep down makes each level above it return false, yet its siblings are
          // still removed. With a\b\busy.txt and a\c.txt, c.txt goes while b and a stay.
          if (!RemoveTreeAt(child, shownPath)) complete = false;
          continue;
        }
        removed = ::RemoveDirectoryW(child.c_str()) != 0;
      } else {
        removed = ::DeleteFileW(child.c_str()) != 0;
      }
      if (!removed) {
        const DWORD err = ::GetLastError();
        // Someone else removed the entry first, which is the result wanted here.
        if (IsMissing(err)) continue;
        if (IsBusy(err)) {
          complete = false;
          continue;
        }
        throw win::FileErrorFrom("не удается удалить " + win::Narrow(child), err);
      }
    } while (::FindNextFileW(find.get(), &data));
  }
  // Something inside is known to remain, so removing the folder would be bound to fail.
  if (!complete) return false;
  if (!::RemoveDirectoryW(folder.c_str())) {
    const DWORD err = ::GetLastError();
    if (IsMissing(err)) return true;
    // Still not empty: a file in it was deleted while someone holds it open.
    if (IsBusy(err) || err == ERROR_DIR_NOT_EMPTY) return false;
    throw win::FileErrorFrom("не удается удалить папку " + shownPath, err);
  }
  return true;
}

// The user that this process runs as.
class UserSid {
 public:
  UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      throw win::FileErrorFrom("не удается открыть маркер доступа процесса", ::GetLastError());
    }
    Handle owned(token);
    // The first call has no buffer and serves to learn the size; the second fills the buffer.
    DWORD n = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    // Rounds the byte count up to whole pointers: 44 bytes with 8-byte pointers give (44 + 7) / 8
    // = 6 elements, or 48 bytes.
    buffer_.resize((n + sizeof(void*) - 1) / sizeof(void*));
    if (n == 0 || !::GetTokenInformation(token, TokenUser, buffer_.data(),
                                         static_cast<DWORD>(buffer_.size() * sizeof(void*)), &n)) {
      throw win::FileErrorFrom("не удается определить пользователя процесса", ::GetLastError());
    }
  }
  // The identifier lies inside buffer_, so the pointer is good just as long as this object lives.
  PSID get() const { return reinterpret_cast<const TOKEN_USER*>(buffer_.data())->User.Sid; }

 private:
  std::vector<void*> buffer_;   // pointer-aligned
};

// A security descriptor that makes the user the owner and lets nobody else in: one entry
// in a protected access list (nothing inherited from the parent), inherited by everything
// made inside.
class OwnerOnlyDescriptor {
 public:
  explicit OwnerOnlyDescriptor(PSID user) {
    // ACCESS_ALLOWED_ACE already counts the first DWORD of the identifier, hence the subtraction.
    // For a 28-byte identifier: 8 + 12 - 4 + 28 = 44 bytes, which is 11 DWORDs.
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(user);
    acl_.resize((aclSize + sizeof(DWORD) - 1) / sizeof(DWORD));
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    // The order matters: the list is initialized before its entry is added, and the descriptor
    // before its fields are set. The chain stops at the first failure, so GetLastError belongs to
    // that call.
    if (!::InitializeAcl(acl, static_cast<DWORD>(acl_.size() * sizeof(DWORD)), ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                 FILE_ALL_ACCESS, user) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(&descriptor_, user, FALSE) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      throw win::FileErrorFrom("не удается составить список доступа", ::GetLastError());
    }
  }
  // descriptor_ holds the address of acl_'s storage, so a member-wise copy would point into the
  // original object.
  OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
  OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;

  // The result points at descriptor_, so this object must outlive the call that uses it.
  SECURITY_ATTRIBUTES Attributes() {
    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = &descriptor_;
    sa.bInheritHandle = FALSE;
    return sa;
  }

 private:
  SECURITY_DESCRIPTOR descriptor_;
  std::vector<DWORD> acl_;
};

}  // namespace

bool SystemEnv::DirExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void SystemEnv::MakeDirs(const std::string& path) {
  const std::string folder = WithoutTrailingSeparators(path);
  if (folder.empty() || DirExists(folder)) return;
  const std::string parent = FolderPart(folder);
  // Parents are made first, from the outermost missing one inwards. The recursion ends at an
  // existing folder, an empty parent or a path that is its own parent.
  if (!parent.empty() && parent != folder) MakeDirs(parent);
  if (!::CreateDirectoryW(win::WidePath(folder).c_str(), nullptr)) {
    const DWORD err = ::GetLastError();
    // Another process may have made the folder between the check and this call; that counts as
    // success.
    if (DirExists(folder)) return;
    throw win::FileErrorFrom("не удается создать папку " + path, err);
  }
}

void SystemEnv::RemoveTree(const std::string& path) {
  if (!RemoveTreeAt(win::ExtendedPath(WithoutTrailingSeparators(path)), path)) {
    throw FileError("не удается удалить папку " + path, "файл в ней занят", EBUSY,
                    FileError::Kind::kBusy);
  }
}

std::vector<std::string> SystemEnv::ListFiles(const std::string& path) {
  return ListEntries(path, [](DWORD attributes) {
    // Both bits must be clear, so links are left out along with folders.
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  });
}

std::vector<std::string> SystemEnv::ListFolders(const std::string& path) {
  return ListEntries(path, [](DWORD attributes) {
    // The folder bit must be set and the link bit clear, so a junction or a link to a folder is
    // not listed.
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
           FILE_ATTRIBUTE_DIRECTORY;
  });
}

// Permission bits mean nothing here: a folder is private when this user owns it and every
// entry of its access list that allows anything names this user.
bool SystemEnv::IsPrivateFolder(const std::string& path) {
  const std::wstring wide = win::WidePath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
          FILE_ATTRIBUTE_DIRECTORY) {
    return false;
  }
  // owner and acl will point into the block that descriptor receives; held frees that block at the
  // end, so neither may be used beyond this method.
  PSID owner = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  std::unique_ptr<void, LocalFreer> held(descriptor);
  try {
    const UserSid user;
    // No access list at all lets everybody in.
    if (owner == nullptr || acl == nullptr || !::EqualSid(owner, user.get())) return false;
    // A list that is present but has no entries grants nothing, so the loop passes it. Denying
    // entries are skipped because they cannot let anyone in.
    for (DWORD i = 0; i < acl->AceCount; ++i) {
      void* ace = nullptr;
      if (!::GetAce(acl, i, &ace)) return false;
      const BYTE type = static_cast<ACE_HEADER*>(ace)->AceType;
      if (type == ACCESS_DENIED_ACE_TYPE) continue;
      // Other entry types may grant access under a different layout, so the answer is no and the
      // identifier is not read from them.
      if (type != ACCESS_ALLOWED_ACE_TYPE) return false;
      // The identifier is stored inside the entry itself, beginning at SidStart.
      PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
      if (!::EqualSid(sid, user.get())) return false;
    }
    return true;
  } catch (const FileError&) {
    return false;
  }
}

std::optional<std::string> SystemEnv::TempDir() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  // On success n is the length without the terminator, at most MAX_PATH + 1 in this buffer; a
  // larger n is the size that would have been needed.
  if (n == 0 || n > MAX_PATH + 1) return std::nullopt;
  std::string dir = win::Narrow(std::wstring_view(buffer, n));
  if (!DirExists(dir)) return std::nullopt;
  if (!IsSeparator(dir.back())) dir += kPathSeparator;
  return dir;
}

std::string SystemEnv::MakeUniqueDir(const std::string& parent, const std::string& prefix) {
  std::string base = parent;
  if (!base.empty() && !IsSeparator(base.back())) base += kPathSeparator;
  // Declared before descriptor, which keeps pointers into it, so it is also destroyed after it.
  const UserSid user;
  OwnerOnlyDescriptor descriptor(user.get());
  SECURITY_ATTRIBUTES sa = descriptor.Attributes();
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  // Both bounds are inclusive. The array has 36 characters and a terminator, so 37 - 2 = 35 is the
  // last usable index.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = base + prefix;
    for (int i = 0; i < 6; ++i) path += kLetters[pick(random)];
    // The access list is applied as the folder is created, so there is no moment when it has the
    // parent's inherited rights.
    if (::CreateDirectoryW(win::WidePath(path).c_str(), &sa)) return path + kPathSeparator;
    const DWORD err = ::GetLastError();
    // Another name helps just when this one is taken; other errors end the search at once.
    if (err != ERROR_ALREADY_EXISTS) {
      throw win::FileErrorFrom("не удается создать папку " + path, err);
    }
  }
  throw FileError("не удается создать новую папку " + base + prefix + "XXXXXX",
                  "все пробованные имена заняты", EEXIST, FileError::Kind::kNameTaken);
}

std::optional<uint64_t> SystemEnv::FreeSpace(const std::string& path) {
  // The call takes a folder: a file is asked about through the folder that holds it.
  std::string folder = path;
  if (!DirExists(folder)) folder = FolderPart(path);
  // An empty folder part means the current folder, and it also keeps back() below off an empty
  // string.
  if (folder.empty()) folder = ".";
  if (!IsSeparator(folder.back())) folder += kPathSeparator;
  ULARGE_INTEGER available;
  if (!::GetDiskFreeSpaceExW(win::WidePath(folder).c_str(), &available, nullptr, nullptr)) {
    return std::nullopt;
  }
  // This is the space open to the calling user, which a quota can make smaller than the free space
  // of the volume.
  return static_cast<uint64_t>(available.QuadPart);
}

}  // namespace histconv
