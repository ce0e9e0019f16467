// One server per folder: a lock file in the folder's logs folder, held by the running server and
// let go by the system when the server ends, however it ends. One implementation file per system.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace sim {

// This process's id, as the system's own tools show it.
unsigned long CurrentProcessId();

// What a lock file may hold: a server's process id and a line feed, or nothing (a server that died
// while it took the lock). Anything else is a file server-sim did not make.
std::optional<unsigned long> LockHolderId(const std::string& content, bool& ours);

class ServerLock {
 public:
  virtual ~ServerLock() = default;
};

// The outcome of taking a folder's lock: the lock, or why it could not be taken.
struct ServerLockResult {
  std::unique_ptr<ServerLock> lock;
  // When another server holds it: its process id, if it has written it yet.
  bool held_by_another = false;
  std::optional<unsigned long> holder;
  // Any other reason, one line ("... was not made by server-sim").
  std::string problem;
};

// Takes the lock file at `path`, making it when there is none, and writes this process's id into
// it. A file left by a server that is gone is taken over; a file that holds something else is
// never changed.
ServerLockResult TakeServerLock(const std::filesystem::path& path);

}  // namespace sim
