// One server per folder: a lock on the server folder itself, which log rotation and clearing the
// logs never move, held by the running server and let go by the system when the server ends,
// however it ends. Beside it a record in the logs folder, logs/server-sim.lock, holds the running
// server's process id, and nothing once that server has stopped: a record that still holds an id
// when the next server starts was left by a server that ended without stopping. One implementation
// file per system.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// This process's id, as the system's own tools show it.
unsigned long CurrentProcessId();

// What a record may hold: a server's process id and a line feed, or nothing (a server that stopped,
// or that died while it took the lock). Anything else is a file server-sim did not make.
std::optional<unsigned long> LockHolderId(const std::string& content, bool& ours);

// The process that holds an exclusive whole-file lock on the file `major`:`minor`:`inode`, as the
// system's table of locks (Linux's /proc/locks) names it; nullopt when the table names none.
std::optional<unsigned long> LockTableHolder(std::string_view table, unsigned major, unsigned minor,
                                             unsigned long long inode);

struct ServerLockResult;

// A folder's lock while it is held. Letting it go empties the record, if it still holds this
// process's id: the server stopped.
class ServerLock {
 public:
  virtual ~ServerLock() = default;
  // Writes this process's id into the record at `record` (in a folder that exists), making it
  // when there is none. A record left by a server that is gone is taken over and its id kept in
  // `outcome.left_by`; a record that holds something else is never changed. False when the
  // record cannot be taken, with why in `outcome`: held_by_another when a server of an earlier
  // release, which locks only the record, holds it.
  virtual bool Record(const std::filesystem::path& record, ServerLockResult& outcome) = 0;
};

// The outcome of taking a folder's lock: the lock, or why it could not be taken.
struct ServerLockResult {
  std::unique_ptr<ServerLock> lock;
  // When another server holds it: its process id, where the system or the record tells it.
  bool held_by_another = false;
  std::optional<unsigned long> holder;
  // Any other reason, one line ("... was not made by server-sim").
  std::string problem;
  // Once recorded: the id a record left by a server that ended without stopping still held.
  std::optional<unsigned long> left_by;
};

// Locks the server folder `root`, before anything is made in it. `record` is only read, for the
// holder's id when another server holds the folder.
ServerLockResult TakeServerLock(const std::filesystem::path& root,
                                const std::filesystem::path& record);

}  // namespace sim
