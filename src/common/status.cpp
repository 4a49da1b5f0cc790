// The names and texts of the statuses (status.h), in one table.
#include "common/status.h"

namespace {

struct StatusWords {
  const char *name;
  const char *text;
};

// Indexed by the Status value, so rows must keep the enumerators' order; a status added without
// its row would leave null pointers at the end.
const StatusWords WORDS[STATUS_COUNT] = {
    {"ok", ""},
    {"out of memory", "not enough memory"},
    {"overflow", "a mutation count or an allele left the range of a 32-bit integer"},
    {"interrupted", "interrupted by the user"},
    {"bad settings", "a setting is out of range"},
    {"bad row", "its parameters cannot be simulated with this sample"},
    {"no event", "the event rates of a genealogy left no event to choose"},
    {"no root", "a genealogy ended without a single ancestor"},
    {"file error", "a file could not be opened, read or written"},
};

const StatusWords &words_of(Status status) {
  const int code = static_cast<int>(status);
  // A value outside the table, such as STATUS_COUNT itself (9), reads row 4, "bad settings".
  return WORDS[code >= 0 && code < STATUS_COUNT ? code : STATUS_BAD_SETTINGS];
}

}  // namespace

// Points to a string literal: valid for good, never to be freed.
const char *status_name(Status status) { return words_of(status).name; }

const char *status_text(Status status) { return words_of(status).text; }
