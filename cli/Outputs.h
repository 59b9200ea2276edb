#pragma once
// The files a command names, looked at before it reads any of them: two outputs, or an output and an input, that
// are the same file are refused.

#include <string>
#include <vector>

// What tells two files apart: "device:inode" of a regular file that exists (symbolic links followed), else the absolute
// path with "." and ".." resolved and the links of the folders that exist followed. "" for a device, FIFO, socket or
// folder, which is the same as nothing: writing one in place replaces nothing.
std::string FileIdentity(const std::string& name);

// A file a command reads or writes, and what it is to the command, for messages ("the pack (-o)").
struct TNamedFile {
  std::string Name;  // as the user gave it
  std::string Role;
  bool Output = false;
};

// Raises EUsageError "<role> "<name>" and <role> "<name>" are the same file; nothing is read or written" for the
// first two files that are the same (FileIdentity) of which one at least is an output; inputs may repeat.
void CheckCommandFiles(const std::vector<TNamedFile>& files);
