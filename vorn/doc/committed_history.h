// Letting a document's committed history go from its parsed form. Any thread; takes the op
// log's lock.
#pragma once

#include "vorn/doc/vorn_doc.h"

namespace vorn {

// Holds the committed history as a history read from bytes is held, each block encoded and
// parsed again only when a lookup needs it: for after the commit of a whole document, whose
// parsed changes weigh several times their bytes.
void encode_committed_history(const VornDoc& doc);

}  // namespace vorn
