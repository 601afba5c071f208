/*
 * Reads atlas text line by line into pages and regions. A line without a colon is a name: of a
 * page at the start or after a blank line, otherwise of a region on the current page. A line with
 * a colon gives a value to the region being read, or to the page while it has no region yet.
 * Texture coordinates are worked out when the next name or the end of the text closes a region,
 * because its values may come in any order. The first error stops the reading, and the constructor
 * then drops everything read so far.
 */
#include "anim3d/spine/Atlas.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace spine {
namespace {

// Sizes and places beyond this are no picture's.
constexpr long kMaxPixels = 1 << 20;

// Also takes a carriage return off the end, so text with Windows line ends reads the same. The
// result points into the given text and must not outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Splits "a, b, c" into at most four trimmed values; false for more.
bool SplitValues(std::string_view text, std::string_view (&values)[4], int& count) {
  count = 0;
  while (true) {
    const size_t comma = text.find(',');
    // Checked before storing, so a fifth value fails instead of writing past the array. Text
    // without a comma gives one value, which may be empty, so values[0] is set on success.
    if (count == 4) return false;
    values[count++] = Trim(text.substr(0, comma));
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

bool ParseInt(std::string_view text, int& value) {
  if (text.empty() || text.size() > 12) return false;
  // strtol needs a terminated string, which a view into the text is not.
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(copy.c_str(), &end, 10);
  // Anything left after the number is refused, so "12px" fails instead of reading as 12.
  if (errno != 0 || *end != '\0' || number < -kMaxPixels || number > kMaxPixels) return false;
  value = static_cast<int>(number);
  return true;
}

// Reads `count` integers of the values; false when they are not that many.
bool ParseInts(const std::string_view (&values)[4], int have, int count, int* out) {
  // Values beyond the wanted count are ignored.
  if (have < count) return false;
  for (int i = 0; i < count; ++i)
    if (!ParseInt(values[i], out[i])) return false;
  return true;
}

}  // namespace

Atlas::Atlas(const char* data, int length, const char* dir, TextureLoader*, bool) : mDirectory(dir ? dir : "") {
  if (!data || length < 0 || !read(data, length)) {
    // Null data or a negative length never reaches read, so no message has been set yet.
    if (mError.empty()) mError = "no atlas text";
    mRegions.clear();
    mPages.clear();
  }
}

Atlas::~Atlas() = default;

AtlasRegion* Atlas::findRegion(const std::string& name) const {
  for (const auto& region : mRegions)
    if (region->name == name) return region.get();
  return nullptr;
}

bool Atlas::read(const char* data, int length) {
  std::string_view text(data, static_cast<size_t>(length));
  AtlasPage* page = nullptr;
  AtlasRegion* region = nullptr;
  bool pageNext = true;  // at the start and after a blank line
  int lineNumber = 0;
  // Returns false, so that read can store the message and leave in one statement.
  auto fail = [&](const std::string& what) {
    mError = "atlas line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  // Completes the region read last: its original size and texture coordinates.
  auto finishRegion = [&]() {
    // Does nothing without an open region, so it can be called at every name.
    if (!region) return true;
    // No original size given means nothing was stripped, so the region's own size stands in.
    if (region->originalWidth == 0 && region->originalHeight == 0) {
      region->originalWidth = region->width;
      region->originalHeight = region->height;
    }
    // Neither is 0, because a region is only started on a page that has a size.
    const float w = static_cast<float>(page->width), h = static_cast<float>(page->height);
    // A rotated region lies on its side: 30 x 10 at x 100 on a page 200 wide covers 10 pixels
    // across, so u is 0.5 and u2 is 0.55.
    const int packedWidth = region->rotate ? region->height : region->width;
    const int packedHeight = region->rotate ? region->width : region->height;
    region->u = static_cast<float>(region->x) / w;
    region->v = static_cast<float>(region->y) / h;
    region->u2 = static_cast<float>(region->x + packedWidth) / w;
    region->v2 = static_cast<float>(region->y + packedHeight) / h;
    region = nullptr;
    return true;
  };

  while (!text.empty() || lineNumber == 0) {
    ++lineNumber;
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) {
      if (text.empty()) break;
      pageNext = true;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      // Must come before `page` moves on, since the coordinates are divided by the size of the
      // region's own page.
      finishRegion();
      if (pageNext || !page) {
        mPages.push_back(std::make_unique<AtlasPage>());
        page = mPages.back().get();
        page->name = std::string(line);
        pageNext = false;
      } else {
        if (page->width <= 0 || page->height <= 0) return fail("page " + page->name + " has no size");
        mRegions.push_back(std::make_unique<AtlasRegion>());
        region = mRegions.back().get();
        region->page = page;
        region->name = std::string(line);
      }
      continue;
    }
    if (!page) return fail("a value before the first page");
    // A value after a blank line cancels it: the next name is a region again.
    pageNext = false;
    const std::string_view key = Trim(line.substr(0, colon));
    std::string_view values[4];
    int count = 0;
    if (!SplitValues(line.substr(colon + 1), values, count)) return fail("too many values");
    int numbers[4] = {0, 0, 0, 0};
    if (!region) {
      if (key == "size") {
        if (!ParseInts(values, count, 2, numbers) || numbers[0] <= 0 || numbers[1] <= 0) return fail("bad page size");
        page->width = numbers[0];
        page->height = numbers[1];
      } else if (key == "pma") {
        page->pma = values[0] == "true";
      }
      // format, filter, repeat, scale: the host's pictures decide these.
      continue;
    }
    if (key == "xy" || key == "size" || key == "orig" || key == "offset" || key == "bounds" || key == "offsets") {
      const int wanted = key == "bounds" || key == "offsets" ? 4 : 2;
      if (!ParseInts(values, count, wanted, numbers)) return fail("bad " + std::string(key));
      if (key == "xy" || key == "bounds") {
        region->x = numbers[0];
        region->y = numbers[1];
      }
      if (key == "size" || key == "bounds") {
        // Takes the last two numbers: 0 and 1 for a plain size, 2 and 3 for bounds, where the
        // place comes first.
        region->width = numbers[wanted - 2];
        region->height = numbers[wanted - 1];
      }
      if (key == "offset" || key == "offsets") {
        region->offsetX = static_cast<float>(numbers[0]);
        region->offsetY = static_cast<float>(numbers[1]);
      }
      if (key == "orig" || key == "offsets") {
        region->originalWidth = numbers[wanted - 2];
        region->originalHeight = numbers[wanted - 1];
      }
      // Places and sizes must not be negative, but offsets may be.
      if (region->x < 0 || region->y < 0 || region->width < 0 || region->height < 0 || region->originalWidth < 0 ||
          region->originalHeight < 0)
        return fail("negative " + std::string(key));
    } else if (key == "rotate") {
      if (values[0] == "true") {
        region->degrees = 90;
      } else if (values[0] == "false") {
        region->degrees = 0;
      } else if (!ParseInt(values[0], region->degrees) || (region->degrees != 0 && region->degrees != 90)) {
        return fail("rotation other than 0 or 90 degrees");
      }
      region->rotate = region->degrees == 90;
    } else if (key == "index") {
      if (!ParseInt(values[0], region->index)) return fail("bad index");
    }
    // split, pad: nine-patch data that nothing draws.
  }
  // No name follows the last region, so it is closed here.
  finishRegion();
  if (mPages.empty()) return fail("no page");
  return true;
}

}  // namespace spine
