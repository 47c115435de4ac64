#pragma once

namespace orvelta {

// Where zlib and Brotli's decoder are loaded when a run first unpacks a
// block (Linux): binds the library's functions, the first time; false when
// it can't be had, and the block is then left unread as in a build without
// the library. Nothing calls one of their functions before.
bool loadZlib();
bool loadBrotli();

}  // namespace orvelta
