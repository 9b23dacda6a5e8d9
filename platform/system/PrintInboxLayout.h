#pragma once

// Where print jobs for the fax printer wait for their user's client, shared
// by the print system's backend (root, no Qt) and the client that picks the
// jobs up.
//
// <root>/<user>/<stamp>.title   the job's title as the program printed it
// <root>/<user>/<stamp>.pdf     the document; it appears last, complete
//
// The root is root's and not writable by anyone else, so no user can put a
// link or a folder of their own in place of another user's inbox; each
// user's folder is that user's, mode 0700.
namespace PrintInboxLayout
{
// The spool root; the environment variable replaces it for the print
// system's own tests (a backend's environment comes from the print system's
// configuration, never from a job).
constexpr const char* kDefaultRoot = "/var/spool/tessaryfax";
constexpr const char* kRootVariable = "TESSARYFAX_SPOOL";

constexpr const char* kDocumentSuffix = ".pdf";
constexpr const char* kTitleSuffix = ".title";
// Files still being written start with it; a reader skips them.
constexpr const char* kPartPrefix = ".part-";

// A larger job is refused rather than filling the spool's disk.
constexpr long long kDefaultMaxBytes = 200LL * 1024 * 1024;
constexpr const char* kMaxBytesVariable = "TESSARYFAX_MAX_BYTES";
// The longest title kept, in bytes.
constexpr int kMaxTitleBytes = 240;
} // namespace PrintInboxLayout
