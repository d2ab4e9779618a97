/*
 * Checks that verify_release accepts a file only when signature, trusted comment, key and SHA-256
 * digest agree, and that each refusal carries its exact message. The fixture writes a small script
 * to a temporary folder and the tests sign it on the spot, so no stored signature is needed. The
 * table's cases each change one input of a passing call. The file has to be written before it is
 * signed, and signed before it is verified.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include "penloft/app/updates/download.h"
#include "penloft/app/updates/embedded_key.h"
#include "penloft/app/updates/signature.h"
#include "tests/app/support/signer.h"

namespace penloft::app::updates {
namespace PENLOFT_FILE_LOCAL {

using testing::Signer;
using testing::TempFolder;
using testing::write_file;

constexpr std::string_view kTarget = "x86_64-unknown-linux-gnu";
// The trusted comment a valid signature has to carry: program, version and target. It repeats the
// version set in release() and the text of kTarget, so the three have to change together.
constexpr std::string_view kNames = "penloft 0.4.0 x86_64-unknown-linux-gnu";

std::string sha256_hex(std::string_view bytes) {
    std::array<uint8_t, 32> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return to_hex(digest.data(), digest.size());
}

std::string upper(std::string text) {
    // std::toupper is undefined for negative values other than EOF, so each char goes through
    // unsigned char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class VerifyReleaseTest : public ::testing::Test {
protected:
    void SetUp() override { write_file(file, kBytes); }

    Release release(std::string signature, std::string sha256) const {
        Release made;
        made.file_name = "penloft-0.4.0.run";
        made.signature = std::move(signature);
        made.sha256 = std::move(sha256);
        made.version = Version{0, 4, 0, "", ""};
        made.size = kBytes.size();
        return made;
    }

    static constexpr std::string_view kBytes = "#!/bin/sh\necho installing\n";
    Signer signer;
    Signer stranger;
    TempFolder folder;
    // Initialised from folder, so it has to stay declared after it: members are built in
    // declaration order.
    std::filesystem::path file = folder / "penloft-0.4.0.run";
};

TEST_F(VerifyReleaseTest, AcceptsOnlyTheBuiltInKeysSignatureOfThisRelease) {
    const std::string good = signer.sign(file, std::string(kNames));
    std::string edited_comment = good;
    // "penloft 0.4.0" is 13 characters and the replacement is as long, so the signature text keeps
    // its layout and only the signed comment differs.
    edited_comment.replace(edited_comment.find("penloft 0.4.0"), 13, "penloft 0.4.1");
    // An empty error means the release has to be accepted. Otherwise the text has to equal the
    // whole message, so a case can't pass by failing for another reason.
    struct Case {
        const char* name;
        std::string signature;
        std::string sha256;
        std::string key;
        std::string error;
    };
    const std::string digest = sha256_hex(kBytes);
    // A digest may be in upper case with white space round it, while a signature of white space
    // alone counts as none. The 64 letters "a" are as long as a real digest, 32 bytes at two hex
    // digits each, so that row gets as far as the comparison.
    const Case cases[] = {
        {"prehashed", good, digest, signer.key_line(), ""},
        {"legacy", signer.sign(file, std::string(kNames), true), digest, signer.key_line(), ""},
        {"upper-case digest", good, "  " + upper(digest) + "\n", signer.key_line(), ""},
        {"key line from the key file", good, digest, std::string(key_line_of(signer.key_file())), ""},
        {"another key", stranger.sign(file, std::string(kNames)), digest, signer.key_line(),
         "signature verification failed: The signature was created with a different key than the one provided"},
        {"edited trusted comment", edited_comment, digest, signer.key_line(),
         "signature verification failed: The trusted comment's signature verification failed"},
        {"an older release's signature", signer.sign(file, "penloft 0.3.0 x86_64-unknown-linux-gnu"), digest,
         signer.key_line(),
         "signature verification failed: the trusted comment \"penloft 0.3.0 x86_64-unknown-linux-gnu\" does not "
         "name this release, \"penloft 0.4.0 x86_64-unknown-linux-gnu\""},
        {"another target", signer.sign(file, "penloft 0.4.0 x86_64-pc-windows-msvc"), digest, signer.key_line(),
         "signature verification failed: the trusted comment \"penloft 0.4.0 x86_64-pc-windows-msvc\" does not "
         "name this release, \"penloft 0.4.0 x86_64-unknown-linux-gnu\""},
        {"wrong digest", good, std::string(64, 'a'), signer.key_line(),
         "checksum mismatch: expected " + std::string(64, 'a') + ", got " + digest},
        {"empty signature", " \n", digest, signer.key_line(),
         "verification policy not satisfied: policy requires a minisign signature, but the release publishes none"},
        {"no digest", good, "", signer.key_line(),
         "verification policy not satisfied: policy requires a SHA-256 checksum, but the release publishes none"},
        {"no key", good, digest, "",
         "verification policy not satisfied: policy requires a minisign signature, but no public key is configured"},
        {"the program's own key", good, digest, std::string(key_line_of(kReleaseKeyFile)),
         "signature verification failed: The signature was created with a different key than the one provided"},
        {"damaged signature", "untrusted comment: x\nAAAA\n", digest, signer.key_line(),
         "signature verification failed: the signature is malformed: it is not four lines"},
        {"damaged key", good, digest, "RWQ=",
         "signature verification failed: the public key is malformed"},
    };
    for (const Case& c : cases) {
        auto verified = verify_release(file, release(c.signature, c.sha256), c.key, kTarget);
        if (c.error.empty()) {
            // The streamed text is evaluated only when the expectation fails, so error() isn't
            // called on a successful result.
            EXPECT_TRUE(verified) << c.name << ": " << verified.error().message();
        } else {
            ASSERT_FALSE(verified) << c.name;
            EXPECT_EQ(verified.error().message(), c.error) << c.name;
        }
    }
}

TEST_F(VerifyReleaseTest, AFileChangedAfterSigningFails) {
    // Signed before the file is rewritten, so the signature belongs to the old bytes.
    const std::string signature = signer.sign(file, std::string(kNames));
    write_file(file, "#!/bin/sh\necho something else\n");
    // The digest is taken from the new text, so the checksum agrees with the file and the expected
    // error is the signature's.
    auto verified = verify_release(file, release(signature, sha256_hex("#!/bin/sh\necho something else\n")),
                                   signer.key_line(), kTarget);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().message(), "signature verification failed: The signature verification failed");
}

}  // namespace
}  // namespace penloft::app::updates
