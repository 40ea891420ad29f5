// The contract of the registry: what the in-memory port and the real Windows
// must both do for the calls Dormil makes.
#include "contract_fixture.h"

namespace dormil::contract {
namespace {

// Runs one set of registry expectations against each harness that Harnesses() returns, so the
// ports behind them have to agree. A test takes a key name from the harness or uses the user's
// desktop key, writes through the raw calls or the settings layer, and reads back through either.
// Data is compared as bytes with its length, so terminators count. The tests that write to the
// desktop key call KeepDesktopValue for each value first, which lets the harness put the user's
// values back afterwards.
class RegistryContract : public PortContract {};

// --- registry ---------------------------------------------------------------

TEST_P(RegistryContract, RegCreateKeyCreatesMissingKeysThenOpensThem) {
  // ScratchKey hands out a name only. The key must not exist yet, or the first create would report
  // opened instead of created.
  const std::string scratch = harness().ScratchKey();
  const std::string nested = scratch + "\\Control Panel\\Desktop";
  {
    PortKey key(registry());
    std::uint32_t disposition = 0;
    ASSERT_EQ(registry().RegCreateKeyExA(kHkeyCurrentUser, nested, kRegOptionNonVolatile,
                                         kKeyAllAccess, key.out(), &disposition),
              kErrorSuccess);
    EXPECT_NE(key.get(), 0u);
    EXPECT_EQ(disposition, kDispositionCreated);
  }
  // scratch was never created by name, only as a parent on the way to nested. Finding it opened
  // here proves that one create call makes the missing levels in between.
  for (const std::string& existing : {nested, scratch}) {
    SCOPED_TRACE(existing);
    KeyHandle key = 0;
    std::uint32_t disposition = 0;
    ASSERT_EQ(registry().RegCreateKeyExA(kHkeyCurrentUser, existing, kRegOptionNonVolatile,
                                         kKeyAllAccess, &key, &disposition),
              kErrorSuccess);
    EXPECT_EQ(disposition, kDispositionOpened);
    // This handle is a plain KeyHandle without a PortKey around it, so it is closed by hand, and
    // the result of closing is part of the contract.
    EXPECT_EQ(registry().RegCloseKey(key), kErrorSuccess);
  }
}

// RegOpenKeyExA opens a key that exists, for reading, and never makes one:
// a missing key is ERROR_FILE_NOT_FOUND and stays missing.
TEST_P(RegistryContract, RegOpenKeyOpensExistingKeysOnlyAndCreatesNone) {
  const std::string scratch = harness().ScratchKey();
  const std::string inner = scratch + "\\Desktop";
  // Two ways to be missing: scratch lacks only its last level, while inner lacks its parent as
  // well. Both must give the same error.
  for (const std::string& missing : {scratch, inner}) {
    KeyHandle key = 0;
    EXPECT_EQ(registry().RegOpenKeyExA(kHkeyCurrentUser, missing, kKeyRead, &key),
              kErrorFileNotFound)
        << missing;
  }
  // The explicit length 3 keeps the terminator in the data. Built from the literal alone, the view
  // would stop before the zero and hold 2 bytes.
  const std::vector<std::uint8_t> text = Bytes(std::string_view("60\0", 3));
  {
    PortKey made(registry());
    std::uint32_t disposition = 0;
    ASSERT_EQ(registry().RegCreateKeyExA(kHkeyCurrentUser, scratch, kRegOptionNonVolatile,
                                         kKeyAllAccess, made.out(), &disposition),
              kErrorSuccess);
    EXPECT_EQ(disposition, kDispositionCreated) << "the failed opens made the key";
    ASSERT_EQ(registry().RegSetValueExA(made.get(), "ScreenSaveTimeOut", kRegSz, text.data(),
                                        static_cast<std::uint32_t>(text.size())),
              kErrorSuccess);
  }
  // Either access mask must be enough to query a value, and neither may allow a write.
  for (const std::uint32_t access : {kKeyRead, kKeyQueryValue}) {
    SCOPED_TRACE(access);
    PortKey key(registry());
    ASSERT_EQ(registry().RegOpenKeyExA(kHkeyCurrentUser, scratch, access, key.out()),
              kErrorSuccess);
    EXPECT_NE(key.get(), 0u);
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data(16);
    // The size goes in as the room in the buffer, 16, and comes back as the bytes stored, 3. The
    // resize below relies on that.
    auto size = static_cast<std::uint32_t>(data.size());
    // Asked for in lower case although it was written as ScreenSaveTimeOut: the lookup of value
    // names must ignore case.
    ASSERT_EQ(
        registry().RegQueryValueExA(key.get(), "screensavetimeout", &type, data.data(), &size),
        kErrorSuccess);
    EXPECT_EQ(type, kRegSz);
    data.resize(size);
    EXPECT_EQ(data, text);
    // Opened for reading only: a write is refused and changes nothing.
    const std::vector<std::uint8_t> other = Bytes(std::string_view("1\0", 2));
    // The second pass of the loop reads the value again and still expects 60, which shows that the
    // write refused in the first pass left the data alone.
    EXPECT_EQ(registry().RegSetValueExA(key.get(), "ScreenSaveTimeOut", kRegSz, other.data(), 2),
              kErrorAccessDenied);
  }
  KeyHandle key = 0;
  EXPECT_EQ(registry().RegOpenKeyExA(kHkeyCurrentUser, inner, kKeyRead, &key), kErrorFileNotFound)
      << "opening the parent made no child";
}

// One value to store and read back. The label is both the value's name in the key and the trace
// text, so labels must differ or one case would overwrite another.
struct ValueCase {
  const char* label;
  std::uint32_t type;
  std::vector<std::uint8_t> bytes;
};

TEST_P(RegistryContract, RegValuesKeepTypeAndBytesThroughSizeAndDataQueries) {
  // Lengths are spelled out because the zeros are data: "ab\0cd\0" is 6 bytes, not 2. The empty
  // string of 1 byte and the string of 0 bytes are separate cases, so a port may neither add a
  // terminator nor drop one.
  const std::vector<ValueCase> cases = {
      {"string", kRegSz, Bytes(std::string_view("C:\\WIN\\a.scr\0", 13))},
      {"expandable string, unexpanded", kRegExpandSz,
       Bytes(std::string_view("%SystemRoot%\\b.scr\0", 19))},
      {"string with a zero byte inside", kRegSz, Bytes(std::string_view("ab\0cd\0", 6))},
      {"empty string", kRegSz, Bytes(std::string_view("\0", 1))},
      {"string of 0 bytes", kRegSz, {}},
      {"binary of 0 bytes", kRegBinary, {}},
      {"dword", kRegDword, {0x01, 0x00, 0x00, 0x00}},
      {"binary with zero bytes", kRegBinary, {0x00, 0xFF, 0x00, 0x7F, 0x80}},
      {"multi-string", kRegMultiSz, Bytes(std::string_view("one\0two\0\0", 9))},
      {"none", kRegNone, {0x2A}},
  };
  PortKey key(registry());
  // A null disposition pointer is allowed when the caller does not care whether the key was
  // created or opened.
  ASSERT_EQ(registry().RegCreateKeyExA(kHkeyCurrentUser, harness().ScratchKey(),
                                       kRegOptionNonVolatile, kKeyAllAccess, key.out(), nullptr),
            kErrorSuccess);
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto size = static_cast<std::uint32_t>(c.bytes.size());
    ASSERT_EQ(registry().RegSetValueExA(key.get(), c.label, c.type, c.bytes.data(), size),
              kErrorSuccess);

    // Start values that no case uses, so a port that leaves either output untouched fails the
    // comparison.
    std::uint32_t type = 0xDEAD;
    std::uint32_t needed = 12345;
    // With a null data pointer the call only reports type and size. The 12345 passed in is not
    // taken as a capacity and must be overwritten.
    ASSERT_EQ(registry().RegQueryValueExA(key.get(), c.label, &type, nullptr, &needed),
              kErrorSuccess);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(needed, size);

    // Eight bytes more than needed: a dword goes in with room for 12 and must come back as 4. For
    // the cases of 0 bytes the spare room also keeps the data pointer from being null, which would
    // make this a size query.
    std::vector<std::uint8_t> data(c.bytes.size() + 8, 0xCC);
    std::uint32_t got = static_cast<std::uint32_t>(data.size());
    // Reset, so that the data query has to report the type itself and cannot pass on the answer of
    // the size query.
    type = 0xDEAD;
    ASSERT_EQ(registry().RegQueryValueExA(key.get(), c.label, &type, data.data(), &got),
              kErrorSuccess);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(got, size);
    data.resize(got);
    EXPECT_EQ(data, c.bytes);

    // A value of 0 bytes has no shorter buffer, and size - 1 would wrap around to the largest
    // unsigned number.
    if (size > 0) {
      std::vector<std::uint8_t> shortBuffer(size);  // never empty: data must not be null
      // For the empty string this is 0 with a buffer that is not null. That must still be an error
      // for too little room, not a successful size query.
      std::uint32_t shortSize = size - 1;
      EXPECT_EQ(
          registry().RegQueryValueExA(key.get(), c.label, &type, shortBuffer.data(), &shortSize),
          kErrorMoreData);
      EXPECT_EQ(shortSize, size) << "the size needed";
    }
  }
}

// HKEY_LOCAL_MACHINE, opened for reading only (as a standard user can):
// Windows' own key and its values are there, a key no one made is not.
TEST_P(RegistryContract, MachineKeysOpenForReading) {
  {
    PortKey key(registry());
    ASSERT_EQ(
        registry().RegOpenKeyExA(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                 kKeyRead, key.out()),
        kErrorSuccess);
    std::uint32_t type = kRegNone;
    std::uint8_t data[520] = {};
    std::uint32_t size = sizeof data;
    EXPECT_EQ(registry().RegQueryValueExA(key.get(), "ProgramFilesDir", &type, data, &size),
              kErrorSuccess);
    EXPECT_EQ(type, kRegSz);
    // More than the single zero byte of an empty string, so the path holds some text.
    EXPECT_GT(size, 1u);
  }
  PortKey missing(registry());
  // The name is made unique through the port's clock, so no earlier run should have left a key
  // under it.
  EXPECT_EQ(registry().RegOpenKeyExA(kHkeyLocalMachine, "SOFTWARE\\" + UniqueName(clock(), "key"),
                                     kKeyQueryValue, missing.out()),
            kErrorFileNotFound);
  // A failed open must leave the handle at 0, so that there is nothing to close.
  EXPECT_EQ(missing.get(), 0u);
}

TEST_P(RegistryContract, RegQueryOfMissingValueIsFileNotFound) {
  PortKey key(registry());
  ASSERT_EQ(registry().RegCreateKeyExA(kHkeyCurrentUser, harness().ScratchKey(),
                                       kRegOptionNonVolatile, kKeyAllAccess, key.out(), nullptr),
            kErrorSuccess);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  // A missing value is reported as such both for a size query and, below, for a read with room to
  // spare. The answer must not depend on the buffer.
  EXPECT_EQ(registry().RegQueryValueExA(key.get(), "SCRNSAVE.EXE", &type, nullptr, &size),
            kErrorFileNotFound);
  std::uint8_t buffer[16];
  size = sizeof buffer;
  EXPECT_EQ(registry().RegQueryValueExA(key.get(), "SCRNSAVE.EXE", &type, buffer, &size),
            kErrorFileNotFound);
}

TEST_P(RegistryContract, RegSetValueReplacesTypeAndData) {
  PortKey key(registry());
  ASSERT_EQ(registry().RegCreateKeyExA(kHkeyCurrentUser, harness().ScratchKey(),
                                       kRegOptionNonVolatile, kKeyAllAccess, key.out(), nullptr),
            kErrorSuccess);
  const std::vector<std::uint8_t> dword = {7, 0, 0, 0};
  const std::vector<std::uint8_t> text = Bytes(std::string_view("longer text\0", 12));
  // The second write changes both type and length, from a 4-byte dword to 12 bytes of text.
  // Reading back exactly 12 bytes of kRegSz shows that nothing of the first write remains.
  ASSERT_EQ(registry().RegSetValueExA(key.get(), "v", kRegDword, dword.data(), 4), kErrorSuccess);
  ASSERT_EQ(registry().RegSetValueExA(key.get(), "v", kRegSz, text.data(), 12), kErrorSuccess);
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data(32);
  std::uint32_t size = 32;
  ASSERT_EQ(registry().RegQueryValueExA(key.get(), "V", &type, data.data(), &size), kErrorSuccess)
      << "value names ignore case";
  data.resize(size);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(data, text);
}

// The desktop key exists on every Windows; its values go through the settings
// layer and come back as the raw registry holds them.
TEST_P(RegistryContract, DesktopKeyValuesRoundTripThroughTheSettingsLayer) {
  // Both calls must come before the first write, because they record what is to be put back when
  // the harness ends.
  harness().KeepDesktopValue(kScreenSaverPathValue);
  harness().KeepDesktopValue(kScreenSaverSecureValue);
  {
    PortKey key(registry());
    std::uint32_t disposition = 0;
    ASSERT_EQ(
        registry().RegCreateKeyExA(kHkeyCurrentUser, "Control Panel\\Desktop",
                                   kRegOptionNonVolatile, kKeyAllAccess, key.out(), &disposition),
        kErrorSuccess);
    // Opened, not created: the in-memory port too must start out with a desktop key.
    EXPECT_EQ(disposition, kDispositionOpened);
  }

  const std::string path = "C:\\Program Files\\Saver Dir\\My Saver.scr";
  WriteScreenSaverPath(registry(), path);
  EXPECT_EQ(ReadScreenSaverPath(registry()), path);
  {
    // The path functions above take the registry itself, while the secure value is read and
    // written through an access that is already open.
    DesktopKeyAccess access(registry());
    ASSERT_TRUE(access.IsOpen());
    WriteScreenSaverSecure(access, "1");
    EXPECT_EQ(ReadScreenSaverSecure(access), "1");
    // This last write is what the raw query at the end of the test looks at, so the empty text
    // must fully replace the "1".
    WriteScreenSaverSecure(access, "");
    EXPECT_EQ(ReadScreenSaverSecure(access), "");
  }

  PortKey key(registry());
  ASSERT_EQ(registry().RegCreateKeyExA(kHkeyCurrentUser, "Control Panel\\Desktop",
                                       kRegOptionNonVolatile, kKeyAllAccess, key.out(), nullptr),
            kErrorSuccess);
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data(256);
  std::uint32_t size = 256;
  ASSERT_EQ(
      registry().RegQueryValueExA(key.get(), kScreenSaverPathValue, &type, data.data(), &size),
      kErrorSuccess);
  data.resize(size);
  EXPECT_EQ(type, kRegSz);
  // The view takes size() + 1 characters from c_str() to include the terminator: 39 characters of
  // path make 40 bytes of data.
  EXPECT_EQ(data, Bytes(std::string_view(path.c_str(), path.size() + 1)))
      << "the path and one zero byte";
  size = 256;
  // The buffer was cut to the length of the path, so it is grown again to match the size passed.
  // Filling it with 0xCC means that the zero checked below can only come from this query.
  data.assign(256, 0xCC);
  ASSERT_EQ(
      registry().RegQueryValueExA(key.get(), kScreenSaverSecureValue, &type, data.data(), &size),
      kErrorSuccess);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 1u) << "an empty string is one zero byte";
  EXPECT_EQ(data[0], 0);
}

// --- hostile desktop values -------------------------------------------------

// Reads one desktop value through the settings layer: "text: ..." or
// "error: <message>".
template <typename Read>
std::string ReadOutcome(Read read) {
  // The prefixes keep a value whose text looks like an error message apart from a real error. Only
  // ERegistryException becomes an outcome; another exception passes through and fails the test.
  try {
    return "text: " + read();
  } catch (const ERegistryException& error) {
    return "error: " + error.Message();
  }
}

// Every hostile value of either desktop value reads as its exact text or
// exact error, through the path reader and inside an access of its own; the
// read changes nothing, and the value's type and bytes are kept as written.
TEST_P(RegistryContract, HostileDesktopValuesReadAsTextOrExactError) {
  harness().KeepDesktopValue(kScreenSaverPathValue);
  harness().KeepDesktopValue(kScreenSaverSecureValue);
  // This raw handle stays open through the whole loop. It plants each value and reads it back,
  // while the settings layer works through accesses of its own.
  PortKey key(registry());
  ASSERT_EQ(registry().RegCreateKeyExA(kHkeyCurrentUser, "Control Panel\\Desktop",
                                       kRegOptionNonVolatile, kKeyAllAccess, key.out(), nullptr),
            kErrorSuccess);
  for (const hostile::HostileValue& value : hostile::HostileDesktopValues()) {
    // name is a std::string, so the comparison with kScreenSaverPathValue below compares
    // characters and not addresses.
    for (const std::string name : {kScreenSaverPathValue, kScreenSaverSecureValue}) {
      SCOPED_TRACE(std::string(value.label) + ", " + name);
      // Written from a buffer with a byte after the data that is no zero, so
      // that Windows cannot take a zero there as the missing terminator.
      std::vector<std::uint8_t> buffer = value.bytes;
      // The size passed to the write is that of value.bytes, so the extra byte is never part of
      // the data. It also keeps the pointer from being null when the value has no bytes.
      buffer.push_back('X');
      ASSERT_EQ(registry().RegSetValueExA(key.get(), name, value.type, buffer.data(),
                                          static_cast<std::uint32_t>(value.bytes.size())),
                kErrorSuccess);

      const std::string expected = hostile::ExpectedReadOutcome(value, name);
      // ReadScreenSaverPath has its value name built in, so it can be compared only while the path
      // value holds the planted bytes.
      if (name == kScreenSaverPathValue) {
        EXPECT_EQ(ReadOutcome([&] { return ReadScreenSaverPath(registry()); }), expected);
      }
      EXPECT_EQ(ReadOutcome([&] {
                  // Opened inside the lambda, so that an exception from opening the key would be
                  // turned into an outcome as well.
                  DesktopKeyAccess access(registry());
                  return access.ReadString(name);
                }),
                expected);

      std::uint32_t type = 0;
      std::uint32_t size = 0;
      ASSERT_EQ(registry().RegQueryValueExA(key.get(), name, &type, nullptr, &size), kErrorSuccess);
      // The extra byte keeps the pointer valid for a value of 0 bytes. The size still passed is
      // the exact one, so a buffer that just fits must be enough.
      std::vector<std::uint8_t> stored(size + 1);
      ASSERT_EQ(registry().RegQueryValueExA(key.get(), name, &type, stored.data(), &size),
                kErrorSuccess);
      stored.resize(size);
      EXPECT_EQ(type, value.type);
      EXPECT_EQ(stored.size(), value.bytes.size());
      EXPECT_TRUE(stored == value.bytes) << "the bytes as written";
    }
  }
}

// Another program deletes the desktop key while an access holds it open:
// reads through that access give the empty text and writes fail with the
// exact error; the next access makes the key again.
TEST_P(RegistryContract, DesktopKeyDeletedWhileOpen) {
  harness().KeepDesktopValue(kScreenSaverPathValue);
  harness().KeepDesktopValue(kScreenSaverSecureValue);
  // Written first, so that the empty text read later can only come from the deletion and not from
  // a value that was never there.
  WriteScreenSaverPath(registry(), "C:\\WIN\\before.scr");
  {
    DesktopKeyAccess access(registry());
    ASSERT_TRUE(access.IsOpen());
    // The skip comes after a write to the user's path value, which the harness puts back because
    // it was recorded at the start.
    if (!harness().DeleteDesktopKey()) GTEST_SKIP() << "this harness keeps the desktop key";
    EXPECT_EQ(ReadOutcome([&] { return access.ReadString(kScreenSaverPathValue); }), "text: ");
    // "written" is returned only if the write does not throw. The outcome would then be "text:
    // written" and the comparison would fail.
    EXPECT_EQ(ReadOutcome([&] {
                access.WriteString(kScreenSaverSecureValue, "1");
                return std::string("written");
              }),
              "error: Failed to set data for 'ScreenSaverIsSecure'");
  }
  // This read opens an access of its own after the deletion. The value went with the old key, so
  // the text is empty and no error is raised.
  EXPECT_EQ(ReadScreenSaverPath(registry()), "");
  WriteScreenSaverPath(registry(), "C:\\WIN\\after.scr");
  EXPECT_EQ(ReadScreenSaverPath(registry()), "C:\\WIN\\after.scr");
}

// GoogleTest builds the test names from these harness names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Port, RegistryContract, ::testing::ValuesIn(Harnesses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
