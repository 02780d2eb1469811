/*
 * Collects what the system knows of a node and of the user's groups into plain records.
 * InspectNode fills nothing but the path until stat succeeds, then sets owner, mode, groups,
 * access and ACL without letting one decide another. The groups come from two sources, the running
 * process and the user database, which are compared by id; names are for display.
 */
#include "cli/node_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace korvane::cli {

namespace {

constexpr unsigned kReadWrite = 06;
// The layout of the "system.posix_acl_access" attribute: a version word,
// then entries of a tag, a permission set and an id.
constexpr std::uint16_t kAclUserTag = 0x02;
constexpr std::size_t kAclHeader = 4;
constexpr std::size_t kAclEntry = 8;

std::string UserName(uid_t uid) {
  // The record belongs to the C library and a later lookup may overwrite it, so the name is copied
  // out. An id without an entry is shown as its number.
  const passwd* pw = ::getpwuid(uid);
  return pw != nullptr ? std::string(pw->pw_name) : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* gr = ::getgrgid(gid);
  return gr != nullptr ? std::string(gr->gr_name) : std::to_string(gid);
}

std::vector<gid_t> ProcessGroups() {
  // A size of 0 only asks for the count; the next call fills the list. A failure, -1, becomes 0
  // groups.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  groups.resize(static_cast<std::size_t>(std::max(n, 0)));
  // POSIX leaves open whether getgroups lists the effective group, so it is added here and may
  // stand twice.
  groups.push_back(::getegid());
  return groups;
}

// The groups /etc/group gives the user at a new login.
std::vector<gid_t> LoginGroups() {
  const passwd* pw = ::getpwuid(::getuid());
  if (pw == nullptr) return {};
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // Too small a list returns -1 and leaves the needed number in count: with 70 groups the first
  // call fails, the list grows to 70 and the second call fills it.
  if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) return {};
  }
  groups.resize(static_cast<std::size_t>(count));
  return groups;
}

bool Holds(const std::vector<gid_t>& groups, gid_t gid) {
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

void ReadAcl(const std::string& path, NodeAccess& node) {
  std::array<unsigned char, 512> raw{};
  const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", raw.data(), raw.size());
  if (size < static_cast<ssize_t>(kAclHeader)) return;
  node.hasAcl = true;
  const uid_t uid = ::geteuid();
  // Only whole entries are read: 44 bytes give entries at 4, 12, 20, 28 and 36.
  for (std::size_t at = kAclHeader; at + kAclEntry <= static_cast<std::size_t>(size); at += kAclEntry) {
    const auto tag = static_cast<std::uint16_t>(raw[at] | (raw[at + 1] << 8));
    const auto perm = static_cast<std::uint16_t>(raw[at + 2] | (raw[at + 3] << 8));
    std::uint32_t id = 0;
    std::memcpy(&id, &raw[at + 4], sizeof id);
    if (tag == kAclUserTag && id == uid && (perm & kReadWrite) == kReadWrite) node.aclGrantsUser = true;
  }
}

}  // namespace

NodeAccess InspectNode(const std::string& path) {
  NodeAccess node;
  node.path = path;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return node;
  node.exists = true;
  node.owner = UserName(info.st_uid);
  node.group = GroupName(info.st_gid);
  node.mode = info.st_mode & 07777;
  // Mode 0660 shifted by 3 is 066, whose low digit has both bits; 0640 leaves 4, read alone, and
  // fails.
  node.groupGrants = ((node.mode >> 3) & kReadWrite) == kReadWrite;
  node.inGroupNow = Holds(ProcessGroups(), info.st_gid);
  node.inGroupAtLogin = Holds(LoginGroups(), info.st_gid);
  node.mayOpen = ::access(path.c_str(), R_OK | W_OK) == 0;
  ReadAcl(path, node);
  return node;
}

GroupMembership Groups() {
  GroupMembership m;
  m.user = UserName(::getuid());
  const std::vector<gid_t> process = ProcessGroups();
  for (const gid_t gid : process) {
    const std::string name = GroupName(gid);
    if (std::find(m.process.begin(), m.process.end(), name) == m.process.end()) m.process.push_back(name);
  }
  for (const gid_t gid : LoginGroups()) {
    if (!Holds(process, gid)) m.notYet.push_back(GroupName(gid));
  }
  return m;
}

}  // namespace korvane::cli
