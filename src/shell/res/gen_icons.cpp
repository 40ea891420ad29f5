// Draws the program's pictures and writes them as the files the resource
// script uses:
//   mainicon.ico    MAINICON: 16, 20, 24, 32, 40, 48, 64 and 256 px, 256 colours
//   trayicon.ico    TRAYICON, the tray picture while the screensaver is on (and
//                   the configured picture at start): 16, 20, 24, 32, 40, 48
//                   and 64 px, 16 colours, transparent background
//   trayoff.ico     TRAYOFF, the tray picture while it is off: the same
//                   computer crossed out by a red X, the same sizes
//   traypaused.ico  TRAYPAUSED, the tray picture while a pause runs: the
//                   computer behind a pause mark (two yellow bars outlined in
//                   black), the same sizes and 256 px
//   imagelist1.bmp  ImageList1: three 32 x 32 pictures side by side, 16
//                   colours, magenta (the mask colour) where they are
//                   transparent; 0 = the computer crossed out by a red X,
//                   1 = without, 2 = behind the pause mark
// The motif: a desktop computer whose blue screen shows a starfield. It is
// laid out on a 32 x 32 grid; every size snaps that layout to its own pixels
// (outlines and bevels stay one pixel wide, small stars stay single pixels,
// the stars' crosses appear from 24 px on), so that no size is a scaled copy
// of another. At 32 px the layout is drawn as it stands.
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

constexpr int kGrid = 32;  // the layout's own size
constexpr int kTraySizes[] = {16, 20, 24, 32, 40, 48, 64};
constexpr int kMainSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
constexpr int kPausedSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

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

// A picture of `size` x `size` pixels: palette indices and a transparency
// flag per pixel. Drawing takes coordinates of the 32 x 32 layout grid.
struct Picture {
  int size = kGrid;
  std::vector<std::uint8_t> index;
  std::vector<bool> opaque;

  explicit Picture(int pixels)
      : size(pixels),
        index(static_cast<std::size_t>(pixels * pixels), 0),
        opaque(static_cast<std::size_t>(pixels * pixels), false) {}

  // The first and last pixel of the grid cells [from, to].
  int First(int from) const { return from * size / kGrid; }
  int Last(int from, int to) const {
    const int last = (to + 1) * size / kGrid - 1;
    return last < First(from) ? First(from) : last;  // never less than one pixel
  }

  void Pixel(int x, int y, std::uint8_t colour) {
    if (x < 0 || y < 0 || x >= size || y >= size) return;
    index[static_cast<std::size_t>(y * size + x)] = colour;
    opaque[static_cast<std::size_t>(y * size + x)] = true;
  }
  void Pixels(int left, int top, int right, int bottom, std::uint8_t colour) {  // inclusive
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) Pixel(x, y, colour);
    }
  }
  // Grid cells, inclusive, snapped to this size.
  void Fill(int left, int top, int right, int bottom, std::uint8_t colour) {
    Pixels(First(left), First(top), Last(left, right), Last(top, bottom), colour);
  }
  void Set(int x, int y, std::uint8_t colour) { Fill(x, y, x, y, colour); }
  // A raised box over grid cells: light top-left edge, dark bottom-right
  // edge, black outline, each one pixel wide at every size.
  void Box(int left, int top, int right, int bottom, std::uint8_t face, std::uint8_t light,
           std::uint8_t dark) {
    const int l = First(left);
    const int t = First(top);
    const int r = Last(left, right);
    const int b = Last(top, bottom);
    Pixels(l, t, r, b, kBlack);
    Pixels(l + 1, t + 1, r - 1, b - 1, face);
    Pixels(l + 1, t + 1, r - 1, t + 1, light);
    Pixels(l + 1, t + 1, l + 1, b - 1, light);
    Pixels(l + 2, b - 1, r - 1, b - 1, dark);
    Pixels(r - 1, t + 2, r - 1, b - 1, dark);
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
    // Below 24 px a cross would fill the little screen: its stars are dots.
    if (star.big && picture.size >= 24) {
      picture.Set(star.x - 1, star.y, kCyan);
      picture.Set(star.x + 1, star.y, kCyan);
      picture.Set(star.x, star.y - 1, kCyan);
      picture.Set(star.x, star.y + 1, kCyan);
    }
  }
}

Picture DrawComputer(const Style& style, int size) {
  Picture picture(size);
  // Monitor.
  picture.Box(3, 1, 28, 21, style.caseFace, style.caseLight, style.caseDark);
  // Screen with a dark bezel one pixel wide (two from 64 px on).
  picture.Fill(6, 4, 25, 18, kGrey);
  const int bezel = size >= 64 ? 2 : 1;
  const int left = picture.First(6) + bezel;
  const int right = picture.Last(6, 25) - bezel;
  const int top = picture.First(4) + bezel;
  const int bottom = picture.Last(4, 18) - bezel;
  for (int y = top; y <= bottom; ++y) {
    std::uint8_t colour = kBlue;
    if (style.gradientScreen && bottom > top) {
      colour =
          static_cast<std::uint8_t>(kBlueRamp + (y - top) * (kBlueRampLength - 1) / (bottom - top));
    }
    picture.Pixels(left, y, right, y, colour);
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

// A large red X over the whole picture: a red stroke (one pixel either side
// of the diagonal at 32 px) with a maroon edge.
void DrawCross(Picture& picture) {
  const int size = picture.size;
  const int red = (size + 8) / 32;
  const int edge = red + (size >= 64 ? 2 : 1);
  const int margin = (size + 16) / 32;
  for (int y = margin; y < size - margin; ++y) {
    for (int x = margin; x < size - margin; ++x) {
      const int d1 = x - y;
      const int d2 = x + y - (size - 1);
      const int d = std::abs(d1) < std::abs(d2) ? std::abs(d1) : std::abs(d2);
      if (d <= red) {
        picture.Pixel(x, y, kRed);
      } else if (d <= edge) {
        picture.Pixel(x, y, kMaroon);
      }
    }
  }
}

// The pause mark over the whole picture: two upright bars, yellow (a colour
// the cross does not use) inside a black outline one pixel wide (two from
// 64 px on), with the computer showing between and around them. The bars
// are laid out in the picture's own pixels, centred, so that both are
// equally wide at every size: at 16 px each is 4 px wide, 2 px of it yellow.
void DrawPauseMark(Picture& picture) {
  const int size = picture.size;
  const int outline = size >= 64 ? 2 : 1;
  const int width = (size * 7 + 16) / 32;
  const int gap = (size * 4 + 16) / 32;
  const int left = (size - 2 * width - gap) / 2;
  const int top = picture.First(4);
  const int bottom = picture.Last(4, 27);
  for (const int l : {left, left + width + gap}) {
    const int r = l + width - 1;
    picture.Pixels(l, top, r, bottom, kBlack);
    picture.Pixels(l + outline, top + outline, r - outline, bottom - outline, kYellow);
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

// One picture of an icon file: the header, palette, colour rows and mask.
Bytes IconImage(const Picture& picture, int bits, const std::vector<Rgb>& palette) {
  const int size = picture.size;
  std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(size),
                                              std::vector<std::uint8_t>(size, 0));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const auto i = static_cast<std::size_t>(y * size + x);
      // Transparent pixels are black in the colour part, set in the mask.
      rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
          picture.opaque[i] ? picture.index[i] : std::uint8_t{kBlack};
    }
  }
  Bytes colour;
  WritePixels(colour, rows, bits);
  Bytes mask;
  const int maskStride = Stride(size, 1);
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(maskStride), 0);
    for (int x = 0; x < size; ++x) {
      if (!picture.opaque[static_cast<std::size_t>(y * size + x)]) {
        line[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    mask.data.insert(mask.data.end(), line.begin(), line.end());
  }

  Bytes image;
  const auto pixelBytes = static_cast<std::uint32_t>(colour.data.size() + mask.data.size());
  WriteInfoHeader(image, size, size * 2, bits, pixelBytes, 0);
  WritePalette(image, palette);
  image.Append(colour);
  image.Append(mask);
  return image;
}

// An icon file holding the pictures in the given order, all of `bits` per
// pixel. A picture of 256 px has 0 as its width and height in the directory.
Bytes Icon(const std::vector<Picture>& pictures, int bits, const std::vector<Rgb>& palette) {
  std::vector<Bytes> images;
  for (const Picture& picture : pictures) images.push_back(IconImage(picture, bits, palette));
  Bytes file;
  file.U16(0);
  file.U16(1);  // icon
  file.U16(static_cast<unsigned>(images.size()));
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t n = 0; n < images.size(); ++n) {
    const int size = pictures[n].size;
    file.U8(static_cast<unsigned>(size >= 256 ? 0 : size));
    file.U8(static_cast<unsigned>(size >= 256 ? 0 : size));
    file.U8(bits == 4 ? 16 : 0);
    file.U8(0);
    file.U16(1);
    file.U16(static_cast<unsigned>(bits));
    file.U32(static_cast<std::uint32_t>(images[n].data.size()));
    file.U32(offset);
    offset += static_cast<std::uint32_t>(images[n].data.size());
  }
  for (const Bytes& image : images) file.Append(image);
  return file;
}

Bytes Strip(const std::vector<Picture>& pictures) {
  const int width = kGrid * static_cast<int>(pictures.size());
  std::vector<std::vector<std::uint8_t>> rows(
      kGrid, std::vector<std::uint8_t>(static_cast<std::size_t>(width), kMagenta));
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    for (int y = 0; y < kGrid; ++y) {
      for (int x = 0; x < kGrid; ++x) {
        const auto i = static_cast<std::size_t>(y * kGrid + x);
        if (pictures[n].opaque[i]) {
          rows[static_cast<std::size_t>(y)][n * kGrid + static_cast<std::size_t>(x)] =
              pictures[n].index[i];
        }
      }
    }
  }
  Bytes pixels;
  WritePixels(pixels, rows, 4);
  const std::vector<Rgb> palette(kVga.begin(), kVga.end());
  Bytes info;
  WriteInfoHeader(info, width, kGrid, 4, static_cast<std::uint32_t>(pixels.data.size()), 16);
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
  const Style shaded{static_cast<std::uint8_t>(kGreyRamp + 5), kGreyRamp,
                     static_cast<std::uint8_t>(kGreyRamp + 11), true};
  std::vector<Picture> tray;
  std::vector<Picture> trayOff;
  for (const int size : kTraySizes) {
    tray.push_back(DrawComputer(plain, size));
    trayOff.push_back(tray.back());
    DrawCross(trayOff.back());
  }
  std::vector<Picture> trayPaused;
  for (const int size : kPausedSizes) {
    trayPaused.push_back(DrawComputer(plain, size));
    DrawPauseMark(trayPaused.back());
  }
  std::vector<Picture> main;
  for (const int size : kMainSizes) main.push_back(DrawComputer(shaded, size));
  // ImageList1's pictures are of the layout's own size.
  const Picture computer = DrawComputer(plain, kGrid);
  Picture crossed = computer;
  DrawCross(crossed);
  Picture paused = computer;
  DrawPauseMark(paused);

  const std::vector<Rgb> vga(kVga.begin(), kVga.end());
  bool ok = Save(dir + "mainicon.ico", Icon(main, 8, Palette256()));
  ok = Save(dir + "trayicon.ico", Icon(tray, 4, vga)) && ok;
  ok = Save(dir + "trayoff.ico", Icon(trayOff, 4, vga)) && ok;
  ok = Save(dir + "traypaused.ico", Icon(trayPaused, 4, vga)) && ok;
  ok = Save(dir + "imagelist1.bmp", Strip({crossed, computer, paused})) && ok;
  return ok ? 0 : 1;
}
