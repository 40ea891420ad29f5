// Draws the program's pictures and writes them as the files the resource
// script uses:
//   mainicon.ico    MAINICON: 32 x 32, 256 colours
//   trayicon.ico    the tray icon's configured picture: 32 x 32, 16 colours,
//                   transparent background
//   imagelist1.bmp  ImageList1: two 32 x 32 pictures side by side, 16 colours,
//                   magenta (the mask colour) where they are transparent;
//                   0 = the computer crossed out by a red X, 1 = without
// The motif: a desktop computer whose blue screen shows a starfield.
// Deterministic: the same source always writes the same bytes.
//
// Usage: gen_icons <output directory>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32;

struct Rgb {
  std::uint8_t r, g, b;
};

// The Windows 16-colour palette.
enum : std::uint8_t {
  kBlack = 0,
  kMaroon,
  kGreen,
  kOlive,
  kNavy,
  kPurple,
  kTeal,
  kSilver,
  kGrey,
  kRed,
  kLime,
  kYellow,
  kBlue,
  kMagenta,
  kCyan,
  kWhite,
};
constexpr std::array<Rgb, 16> kVga = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// 256-colour palette of the main icon: the 16 colours, then a ramp of blues
// for the screen (16..31) and a ramp of greys for the case (32..47).
constexpr std::uint8_t kBlueRamp = 16;
constexpr int kBlueRampLength = 16;
constexpr std::uint8_t kGreyRamp = 32;
constexpr int kGreyRampLength = 16;

std::vector<Rgb> Palette256() {
  std::vector<Rgb> palette(256, Rgb{0, 0, 0});
  for (std::size_t i = 0; i < kVga.size(); ++i) palette[i] = kVga[i];
  for (int i = 0; i < kBlueRampLength; ++i) {
    // From deep navy at the top of the screen to a bright blue at its foot.
    palette[kBlueRamp + i] =
        Rgb{static_cast<std::uint8_t>(8 + i * 3), static_cast<std::uint8_t>(16 + i * 7),
            static_cast<std::uint8_t>(96 + i * 10)};
  }
  for (int i = 0; i < kGreyRampLength; ++i) {
    const auto level = static_cast<std::uint8_t>(232 - i * 8);
    palette[kGreyRamp + i] =
        Rgb{level, level, static_cast<std::uint8_t>(level + 4 > 255 ? 255 : level + 4)};
  }
  return palette;
}

// A picture: palette indices and a transparency flag per pixel.
struct Picture {
  std::array<std::uint8_t, kSize * kSize> index{};
  std::array<bool, kSize * kSize> opaque{};

  void Set(int x, int y, std::uint8_t colour) {
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) return;
    index[static_cast<std::size_t>(y * kSize + x)] = colour;
    opaque[static_cast<std::size_t>(y * kSize + x)] = true;
  }
  void Fill(int left, int top, int right, int bottom, std::uint8_t colour) {  // inclusive
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) Set(x, y, colour);
    }
  }
  // A raised box: light top-left edge, dark bottom-right edge, black outline.
  void Box(int left, int top, int right, int bottom, std::uint8_t face, std::uint8_t light,
           std::uint8_t dark) {
    Fill(left, top, right, bottom, kBlack);
    Fill(left + 1, top + 1, right - 1, bottom - 1, face);
    Fill(left + 1, top + 1, right - 1, top + 1, light);
    Fill(left + 1, top + 1, left + 1, bottom - 1, light);
    Fill(left + 2, bottom - 1, right - 1, bottom - 1, dark);
    Fill(right - 1, top + 2, right - 1, bottom - 1, dark);
  }
};

struct Style {
  std::uint8_t caseFace, caseLight, caseDark;
  bool gradientScreen;  // the 256-colour picture shades its screen
};

// The screen's starfield: big stars as small crosses, small ones as dots.
void DrawStars(Picture& picture) {
  struct Star {
    int x, y;
    bool big;
    std::uint8_t colour;
  };
  constexpr Star kStars[] = {
      {11, 7, true, kWhite}, {20, 6, false, kYellow}, {17, 10, true, kYellow},
      {9, 13, false, kCyan}, {22, 13, true, kWhite},  {13, 16, false, kWhite},
      {24, 9, false, kCyan}, {8, 9, false, kWhite},   {19, 15, false, kCyan},
  };
  for (const Star& star : kStars) {
    picture.Set(star.x, star.y, star.colour);
    if (star.big) {
      picture.Set(star.x - 1, star.y, kCyan);
      picture.Set(star.x + 1, star.y, kCyan);
      picture.Set(star.x, star.y - 1, kCyan);
      picture.Set(star.x, star.y + 1, kCyan);
    }
  }
}

Picture DrawComputer(const Style& style) {
  Picture picture;
  // Monitor.
  picture.Box(3, 1, 28, 21, style.caseFace, style.caseLight, style.caseDark);
  // Screen with a dark bezel.
  picture.Fill(6, 4, 25, 18, kGrey);
  for (int y = 5; y <= 17; ++y) {
    std::uint8_t colour = kBlue;
    if (style.gradientScreen) {
      colour = static_cast<std::uint8_t>(kBlueRamp + (y - 5) * (kBlueRampLength - 1) / 12);
    }
    picture.Fill(7, y, 24, y, colour);
  }
  DrawStars(picture);
  // Neck.
  picture.Fill(12, 22, 19, 23, kBlack);
  picture.Fill(13, 22, 18, 22, kGrey);
  // Desktop case under the monitor.
  picture.Box(1, 24, 30, 30, style.caseFace, style.caseLight, style.caseDark);
  picture.Fill(16, 27, 26, 27, kBlack);  // drive slot
  picture.Set(4, 27, kLime);             // power lamp
  picture.Set(7, 27, kGreen);            // disk lamp
  return picture;
}

// A large red X over the whole picture.
void DrawCross(Picture& picture) {
  for (int y = 1; y < kSize - 1; ++y) {
    for (int x = 1; x < kSize - 1; ++x) {
      const int d1 = x - y;
      const int d2 = x + y - (kSize - 1);
      const int d = std::abs(d1) < std::abs(d2) ? std::abs(d1) : std::abs(d2);
      if (d <= 1) {
        picture.Set(x, y, kRed);
      } else if (d == 2) {
        picture.Set(x, y, kMaroon);
      }
    }
  }
}

// Little-endian writer.
struct Bytes {
  std::vector<std::uint8_t> data;
  void U8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); }
  void U16(unsigned v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Append(const Bytes& other) { data.insert(data.end(), other.data.begin(), other.data.end()); }
};

void WriteInfoHeader(Bytes& out, int width, int height, int bits, std::uint32_t imageSize,
                     std::uint32_t coloursUsed) {
  out.U32(40);
  out.U32(static_cast<std::uint32_t>(width));
  out.U32(static_cast<std::uint32_t>(height));
  out.U16(1);
  out.U16(static_cast<unsigned>(bits));
  out.U32(0);  // BI_RGB
  out.U32(imageSize);
  out.U32(0);
  out.U32(0);
  out.U32(coloursUsed);
  out.U32(0);
}

void WritePalette(Bytes& out, const std::vector<Rgb>& palette) {
  for (const Rgb& colour : palette) {
    out.U8(colour.b);
    out.U8(colour.g);
    out.U8(colour.r);
    out.U8(0);
  }
}

int Stride(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// Rows bottom-up of palette indices, `bits` 4 or 8.
void WritePixels(Bytes& out, const std::vector<std::vector<std::uint8_t>>& rows, int bits) {
  const int width = static_cast<int>(rows.front().size());
  const int stride = Stride(width, bits);
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(stride), 0);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t value = (*row)[static_cast<std::size_t>(x)];
      if (bits == 8) {
        line[static_cast<std::size_t>(x)] = value;
      } else {
        auto& byte = line[static_cast<std::size_t>(x / 2)];
        byte = static_cast<std::uint8_t>(x % 2 == 0 ? byte | (value << 4) : byte | (value & 0x0F));
      }
    }
    out.data.insert(out.data.end(), line.begin(), line.end());
  }
}

Bytes Icon(const Picture& picture, int bits, const std::vector<Rgb>& palette) {
  std::vector<std::vector<std::uint8_t>> rows(kSize, std::vector<std::uint8_t>(kSize, 0));
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const auto i = static_cast<std::size_t>(y * kSize + x);
      // Transparent pixels are black in the colour part, set in the mask.
      rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
          picture.opaque[i] ? picture.index[i] : std::uint8_t{kBlack};
    }
  }
  Bytes colour;
  WritePixels(colour, rows, bits);
  Bytes mask;
  const int maskStride = Stride(kSize, 1);
  for (int y = kSize - 1; y >= 0; --y) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(maskStride), 0);
    for (int x = 0; x < kSize; ++x) {
      if (!picture.opaque[static_cast<std::size_t>(y * kSize + x)]) {
        line[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    mask.data.insert(mask.data.end(), line.begin(), line.end());
  }

  Bytes image;
  const auto pixelBytes = static_cast<std::uint32_t>(colour.data.size() + mask.data.size());
  WriteInfoHeader(image, kSize, kSize * 2, bits, pixelBytes, 0);
  WritePalette(image, palette);
  image.Append(colour);
  image.Append(mask);

  Bytes file;
  file.U16(0);
  file.U16(1);  // icon
  file.U16(1);  // one picture
  file.U8(kSize);
  file.U8(kSize);
  file.U8(bits == 4 ? 16 : 0);
  file.U8(0);
  file.U16(1);
  file.U16(static_cast<unsigned>(bits));
  file.U32(static_cast<std::uint32_t>(image.data.size()));
  file.U32(6 + 16);
  file.Append(image);
  return file;
}

Bytes Strip(const std::vector<Picture>& pictures) {
  const int width = kSize * static_cast<int>(pictures.size());
  std::vector<std::vector<std::uint8_t>> rows(
      kSize, std::vector<std::uint8_t>(static_cast<std::size_t>(width), kMagenta));
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const auto i = static_cast<std::size_t>(y * kSize + x);
        if (pictures[n].opaque[i]) {
          rows[static_cast<std::size_t>(y)][n * kSize + static_cast<std::size_t>(x)] =
              pictures[n].index[i];
        }
      }
    }
  }
  Bytes pixels;
  WritePixels(pixels, rows, 4);
  const std::vector<Rgb> palette(kVga.begin(), kVga.end());
  Bytes info;
  WriteInfoHeader(info, width, kSize, 4, static_cast<std::uint32_t>(pixels.data.size()), 16);
  WritePalette(info, palette);

  Bytes file;
  const auto offset = static_cast<std::uint32_t>(14 + info.data.size());
  file.U8('B');
  file.U8('M');
  file.U32(offset + static_cast<std::uint32_t>(pixels.data.size()));
  file.U16(0);
  file.U16(0);
  file.U32(offset);
  file.Append(info);
  file.Append(pixels);
  return file;
}

bool Save(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data.data()),
            static_cast<std::streamsize>(bytes.data.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "gen_icons: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_icons <output directory>\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";

  const Style plain{kSilver, kWhite, kGrey, false};
  const Picture computer = DrawComputer(plain);
  Picture crossed = computer;
  DrawCross(crossed);

  const Style shaded{static_cast<std::uint8_t>(kGreyRamp + 5), kGreyRamp,
                     static_cast<std::uint8_t>(kGreyRamp + 11), true};
  const Picture mainPicture = DrawComputer(shaded);

  const std::vector<Rgb> vga(kVga.begin(), kVga.end());
  bool ok = Save(dir + "mainicon.ico", Icon(mainPicture, 8, Palette256()));
  ok = Save(dir + "trayicon.ico", Icon(computer, 4, vga)) && ok;
  ok = Save(dir + "imagelist1.bmp", Strip({crossed, computer})) && ok;
  return ok ? 0 : 1;
}
