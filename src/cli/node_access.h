#pragma once
// Who may open a device node, and why not: its owner, group, mode and ACL
// against this process's user and groups, and the groups of the user's login
// against those this process runs with (a group joined since the login is
// not this session's until the user logs in again).

#include <string>
#include <vector>

namespace korvane::cli {

struct NodeAccess {
  std::string path;
  bool exists = false;
  std::string owner;
  std::string group;
  unsigned mode = 0;            // permission bits
  bool hasAcl = false;          // an access ACL beyond the mode
  bool aclGrantsUser = false;   // naming this user with read and write
  bool mayOpen = false;         // this process may open it for reading and writing
  bool groupGrants = false;     // the group's bits give read and write
  bool inGroupNow = false;      // this process is in the node's group
  bool inGroupAtLogin = false;  // the user's login is (after logging in again)
};

NodeAccess InspectNode(const std::string& path);

struct GroupMembership {
  std::string user;
  std::vector<std::string> process;  // this process's groups, by name
  std::vector<std::string> notYet;   // the login's groups this process lacks
};

GroupMembership Groups();

}  // namespace korvane::cli
