// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The files a command names, looked at before it reads any of them: two outputs, or an output and an input, that
// are the same file are refused, and so is an output, file or folder, behind a symbolic link that the safe writer
// does not follow.

#include <string>
#include <vector>

// What tells two files apart: "device:inode" of a regular file that exists (an output's symbolic links followed as
// the safe writer follows them), else the absolute path with "." and ".." resolved and the links of the folders
// that exist followed. "" for a device, FIFO, socket or folder, which is the same as nothing: writing one in place
// replaces nothing.
std::string FileIdentity(const std::string& name, bool output);

// A file a command reads or writes, and what it is to the command, for messages ("the pack (-o)").
struct TNamedFile {
  std::string Name;  // as the user gave it
  std::string Role;
  bool Output = false;
};

// Raises EUsageError "<role> "<name>" and <role> "<name>" are the same file; nothing is read or written" for the
// first two files that are the same (FileIdentity) of which one at least is an output; inputs may repeat. Then
// raises the writer's EFCreateError for the first output behind a link that FollowOutputLinks does not follow, so
// that a command with several outputs writes none of them.
void CheckCommandFiles(const std::vector<TNamedFile>& files);

// Refuses folder when it is a symbolic link that FollowOutputLinks does not follow (trailing slashes do not count):
// EFCreateError "Cannot create <noun> "folder". The symbolic link ... is not followed: ...". The kernel follows a
// link inside a path without asking whose it is, so a folder's files would otherwise go where another user's link
// in a shared folder points.
void CheckOutputFolderLinks(const std::string& folder, const std::string& noun);
