/*
 * Holds a sample story as JSON text and turns it into content the settings window can lay out. The
 * text goes through the JSON document reader, then the root, configuration and marks are flattened
 * into a document text, from which the reading content is built. The structure nests sequences,
 * texts, breaks and alternatives, and the configuration names one child for each alternative. When
 * editing the story, keep ids unique and each configuration entry pointing at a child of its own
 * alternative.
 */
#include "penloft/app/settings/window/sample_document.h"

#include "penloft/core/format/json_file_reader.h"
#include "penloft/shared/alternatives/text_of.h"

namespace penloft::app::settings::window {
namespace {

// A short story with a choice point at each turn, in the JSON document format, CR LF line ends.
constexpr std::string_view kSampleDocument =
    "{\r\n"
    "  \"format\": \"penloft\",\r\n"
    "  \"version\": 1,\r\n"
    "  \"structure\": {\r\n"
    "    \"type\": \"seq\",\r\n"
    "    \"id\": \"root\",\r\n"
    "    \"children\": [\r\n"
    "      {\"type\": \"text\", \"id\": \"t1\", \"content\": \"The ferry came in under a low sky, and the harbour smelled of diesel and rope. Crates of oranges waited on the slipway, and a boy in a yellow coat was counting them aloud for no one. \"},\r\n"
    "      {\"type\": \"alt\", \"id\": \"a1\", \"name\": \"the arrival\", \"labels\": [\"spare\", \"lyrical\"], \"children\": [{\"type\": \"text\", \"id\": \"a1v1\", \"content\": \"Mara stepped onto the quay with one bag and no plan beyond the night. The harbour master watched her go and went back to his crossword. \"}, {\"type\": \"text\", \"id\": \"a1v2\", \"content\": \"Mara came ashore like a rumour, light of luggage and heavy of thought, as the gulls argued over the last of the sun. Nobody on the quay looked twice. \"}]},\r\n"
    "      {\"type\": \"text\", \"id\": \"t2\", \"content\": \"The guesthouse stood at the top of the lane, its windows lit one by one as she climbed. Someone had left a bicycle against the gate with a loaf of bread still in its basket. \"},\r\n"
    "      {\"type\": \"alt\", \"id\": \"a2\", \"name\": \"the beds\", \"children\": [{\"type\": \"text\", \"id\": \"a2v1\", \"content\": \"The beds were narrow and cold, made with sheets that had been ironed flat as paper. A jug of water stood on the sill, and the curtains did not quite meet. \"}, {\"type\": \"text\", \"id\": \"a2v2\", \"content\": \"The beds sagged in the middle like old boats. She lay on the edge of hers and listened to the springs complain. \"}, {\"type\": \"text\", \"id\": \"a2v3\", \"content\": \"Every bed in the house had a name stitched into its quilt, and hers was called Patience. She did not sleep any better for it. \"}]},\r\n"
    "      {\"type\": \"text\", \"id\": \"t3\", \"content\": \"She slept badly, listening to the sea turn over the stones below the wall. Twice she got up to close the window, and twice she opened it again, because the quiet was worse.\"},\r\n"
    "      {\"type\": \"marker\", \"id\": \"m1\", \"kind\": \"break\"},\r\n"
    "      {\"type\": \"marker\", \"id\": \"m2\", \"kind\": \"break\"},\r\n"
    "      {\"type\": \"text\", \"id\": \"t4\", \"content\": \"In the morning the landlady set out bread, butter and a ledger of everyone who had ever stayed. It was bound in green cloth gone pale at the corners, and it smelled of the cupboard it had lived in. \"},\r\n"
    "      {\"type\": \"alt\", \"id\": \"a3\", \"name\": \"the tally\", \"children\": [{\"type\": \"text\", \"id\": \"a3v1\", \"content\": \"Mara counted the names and stopped at forty. After that the pages blurred, and she closed the book before she could read on. \"}, {\"type\": \"seq\", \"id\": \"a3v2\", \"children\": [{\"type\": \"text\", \"id\": \"t5\", \"content\": \"Mara ran a finger down the columns of names, year after year of them, the handwriting changing as the landlords changed, \"}, {\"type\": \"alt\", \"id\": \"a4\", \"children\": [{\"type\": \"text\", \"id\": \"a4v1\", \"content\": \"until she found her mother's hand, the same looped capitals she had on every birthday card. \"}, {\"type\": \"text\", \"id\": \"a4v2\", \"content\": \"until one line, in careful ink, stopped her breath, a name she had only ever heard whispered. \"}]}, {\"type\": \"text\", \"id\": \"t6\", \"content\": \"written small and crooked in the summer she was born. Beside it someone had drawn a small ship.\"}]}]},\r\n"
    "      {\"type\": \"text\", \"id\": \"t7\", \"content\": \"She paid for a second night and did not say why. The landlady wrote the date without looking up, as though she had expected as much all along.\"},\r\n"
    "      {\"type\": \"marker\", \"id\": \"m3\", \"kind\": \"break\"},\r\n"
    "      {\"type\": \"marker\", \"id\": \"m4\", \"kind\": \"break\"},\r\n"
    "      {\"type\": \"alt\", \"id\": \"a5\", \"name\": \"the ending\", \"labels\": [\"practical\", \"lingering\"], \"children\": [{\"type\": \"text\", \"id\": \"a5v1\", \"content\": \"By evening she had booked the ferry home, and the ledger stayed where it was. On the crossing she did not look back once.\"}, {\"type\": \"seq\", \"id\": \"a5v2\", \"children\": [{\"type\": \"text\", \"id\": \"t8\", \"content\": \"By evening she had taken a room for the week. She walked the harbour wall at dusk and watched the ferry leave without her.\"}, {\"type\": \"marker\", \"id\": \"m5\", \"kind\": \"break\"}, {\"type\": \"text\", \"id\": \"t9\", \"content\": \"The landlady only nodded, and wrote her name beneath the others. Outside, the gulls began again, circling the roofs of the town and calling to each other long after the lamps came on by the sea.\"}]}]}\r\n"
    "    ]\r\n"
    "  },\r\n"
    "  \"configuration\": {\"a1\": \"a1v1\", \"a2\": \"a2v1\", \"a3\": \"a3v2\", \"a4\": \"a4v1\", \"a5\": \"a5v2\"}\r\n"
    "}\r\n";

}  // namespace

// Hands out a view of the constant itself, which lasts as long as the program, so callers need not
// copy it. The text is not parsed here, so it comes back whether or not it would read.
std::string_view sample_document_text() { return kSampleDocument; }

// Parses the sample afresh on each call and caches nothing; the settings view calls it once, while
// being built, and keeps the result. The content is shared and const, so holders can read it but
// not change it through this pointer.
std::shared_ptr<const canvas::reading::Reading> read_sample_document() {
    // Reads the same bytes that sample_document_text() returns, so the two cannot drift apart.
    auto loaded = core::file::read_json(kSampleDocument);
    // A sample that does not read yields null instead of an error message. The settings view then
    // leaves its own sample pointer null and draws an empty area of the same size.
    if (!loaded) return nullptr;
    // Refers into `loaded`, which stays alive until the function returns, so nothing is copied
    // before the text is made.
    const core::Document& document = loaded->document;
    // The configuration decides which takes appear. For example a3 is set to a3v2, a sequence that
    // holds a4, and a4 is set to a4v1; that stretch therefore runs t5, a4v1, t6, while a3v1 and
    // a4v2 are left out. Likewise a5 is set to a5v2, which gives t8, a break, then t9.
    auto shown = std::make_shared<const shared::DocumentText>(
        shared::alternatives::text_of(document.root, document.configuration, document.marks));
    // The flattened text is moved into the build step, so this function keeps no share of it.
    return canvas::reading::Reading::build(std::move(shown));
}

}  // namespace penloft::app::settings::window
