/*
 * Reads the size of a JPEG and decodes its pixels straight into the rows of an existing picture,
 * driving libjpeg through callbacks that pull bytes from an engine stream. Both entry points
 * rewind the stream, wrap it in an adapter, prepare a fresh session on the heap and pass it to a
 * guarded function, where setjmp catches libjpeg's errors. Compressed bytes travel from the stream
 * through the session's buffer into the decoder. The message and flags left in the session tell
 * the caller afterwards why a decode was refused. The picture's buffer must exist, with the JPEG's
 * exact size, before decoding starts.
 */
#include "media/pictures/PictureJPG.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include <climits>

#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "media/pictures/PictureMem.h"
#include "media/pictures/PictureStream.h"
#include "storage/File.h"

namespace {

constexpr int kSourceBufferBytes = 65536;

// pub has to stay the first member: libjpeg keeps only a pointer to it, and JpegErrorExit casts
// that pointer back to the whole record.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The same first-member rule holds for pub here. The two flags stay set once raised, so a decode
// that libjpeg finished normally can still be refused afterwards.
struct JpegSource {
  jpeg_source_mgr pub;
  TJpegStream* stream;
  bool insertedEnd;
  bool readError;
  JOCTET buffer[kSourceBufferBytes];
};

// Everything libjpeg touches, in one plain record: nothing here has a
// destructor, so a long jump out of libjpeg skips none.
struct JpegSession {
  jpeg_decompress_struct info;
  JpegErrorManager error;
  JpegSource source;
};

// libjpeg requires that this callback does not return. Control lands at the setjmp of the guarded
// function that is running, so no libjpeg call that can fail may come before that setjmp.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings are counted by libjpeg (num_warnings); nothing is printed.
void JpegOutputMessage(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

boolean JpegFillInput(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JpegSource*>(info->src);
  bool end = false;
  int count = source->stream->Read(source->buffer, kSourceBufferBytes, end);
  // A read error is turned into "no data", so the decoder receives the end marker below and stops
  // instead of waiting for bytes.
  if (count < 0) {
    source->readError = true;
    count = 0;
  }
  if (count == 0) {
    // The data ends early: an end-of-image marker lets the decoder stop;
    // the load reports the picture as truncated.
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
    source->insertedEnd = true;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = static_cast<size_t>(count);
  return TRUE;
}

// A skip may reach past the buffer: with 100 bytes buffered and 250 to skip, the buffer is emptied
// and the stream moves on by 150. The empty buffer makes libjpeg call JpegFillInput for its next
// byte.
void JpegSkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto* source = reinterpret_cast<JpegSource*>(info->src);
  const auto bytes = static_cast<size_t>(count);
  if (bytes <= source->pub.bytes_in_buffer) {
    source->pub.next_input_byte += bytes;
    source->pub.bytes_in_buffer -= bytes;
    return;
  }
  const size_t beyond = bytes - source->pub.bytes_in_buffer;
  source->pub.bytes_in_buffer = 0;
  TPictureStream* stream = source->stream->GetStream();
  if (stream) stream->Skip(beyond);
}

// Fills in only the error and source records. Creating the decoder can itself raise an error, so
// that waits for the guarded functions.
void PrepareSession(JpegSession* session, TJpegStream* stream) {
  session->info.err = jpeg_std_error(&session->error.pub);
  session->error.pub.error_exit = JpegErrorExit;
  session->error.pub.output_message = JpegOutputMessage;
  // An empty message lets DecodeStream tell a size mismatch from an error raised by libjpeg.
  session->error.message[0] = '\0';
  session->source.pub.init_source = JpegInitSource;
  session->source.pub.fill_input_buffer = JpegFillInput;
  session->source.pub.skip_input_data = JpegSkipInput;
  session->source.pub.resync_to_restart = jpeg_resync_to_restart;
  session->source.pub.term_source = JpegTermSource;
  session->source.pub.next_input_byte = nullptr;
  session->source.pub.bytes_in_buffer = 0;
  session->source.stream = stream;
  session->source.insertedEnd = false;
  session->source.readError = false;
}

// Guarded: the frame size from the markers up to the first frame.
bool ReadJpegHeaderGuarded(JpegSession* session, uint32_t* width, uint32_t* height) {
  if (setjmp(session->error.jump)) {
    jpeg_destroy_decompress(&session->info);
    return false;
  }
  jpeg_create_decompress(&session->info);
  // Creating the decoder clears its record except for the error manager, so the source is attached
  // only afterwards.
  session->info.src = &session->source.pub;
  const bool ok = jpeg_read_header(&session->info, TRUE) == JPEG_HEADER_OK;
  *width = session->info.image_width;
  *height = session->info.image_height;
  jpeg_destroy_decompress(&session->info);
  return ok;
}

struct JpegDecodeJob {
  J_COLOR_SPACE space = JCS_EXT_RGBA;
  int components = 4;
  JSAMPROW* rows = nullptr;
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  long maxMemory = 0;
};

// Guarded: decodes the whole picture into the job's rows.
bool DecodeJpegGuarded(JpegSession* session, const JpegDecodeJob* job) {
  if (setjmp(session->error.jump)) {
    jpeg_destroy_decompress(&session->info);
    return false;
  }
  jpeg_create_decompress(&session->info);
  session->info.src = &session->source.pub;
  // This must follow the creation, which sets up the memory manager with its own default.
  session->info.mem->max_memory_to_use = job->maxMemory;
  // The rows were laid out for the job's size; a frame of another size would be written outside
  // them.
  if (jpeg_read_header(&session->info, TRUE) != JPEG_HEADER_OK ||
      session->info.image_width != job->width || session->info.image_height != job->height) {
    jpeg_destroy_decompress(&session->info);
    return false;
  }
  session->info.out_color_space = job->space;
  jpeg_start_decompress(&session->info);
  if (session->info.output_components != job->components ||
      session->info.output_width != job->width || session->info.output_height != job->height) {
    jpeg_destroy_decompress(&session->info);
    return false;
  }
  // One call may deliver fewer rows than asked for, so each pass continues at the scanline libjpeg
  // has reached.
  while (session->info.output_scanline < session->info.output_height) {
    const JDIMENSION line = session->info.output_scanline;
    jpeg_read_scanlines(&session->info, job->rows + line, session->info.output_height - line);
  }
  // Finishing reads on to the end-of-image marker, so data cut off after the last row still raises
  // insertedEnd.
  jpeg_finish_decompress(&session->info);
  jpeg_destroy_decompress(&session->info);
  return true;
}

void LogJpegError(const TPictureStream& stream, const JpegSession& session) {
  if (gLogLevel < 1) return;
  const std::u16string message = FromUtf8(session.error.message);
  // The offset is how far the stream has been read, not where the decoder stood: up to a whole
  // source buffer may lie between the two.
  PEL_LOG_WARNING(u"JPEG error in %s at byte offset %d: %s", stream.GetName().c_str(),
                  static_cast<int32_t>(stream.Tell()), message.c_str());
}

}  // namespace

int TJpegStream::Read(uint8_t* buffer, int maxBytes, bool& endOfStream) {
  if (!mStream) return -1;
  if (mEndOfStream) {
    endOfStream = true;
    return 0;
  }
  if (mError || maxBytes < 0) return -1;
  const size_t count = mStream->Read(buffer, static_cast<size_t>(maxBytes));
  // A short read is normal only at the end of the stream; anywhere else it is an error, which
  // later calls repeat. The last bytes are returned together with the end flag, and the next call
  // answers 0.
  if (count < static_cast<size_t>(maxBytes)) {
    if (!mStream->AtEnd()) {
      mError = true;
      return -1;
    }
    mEndOfStream = true;
    endOfStream = true;
  }
  return static_cast<int>(count);
}

TPictureJPG::TPictureJPG() : TPictureFormat(TPictureKind::kJPEG) {}
TPictureJPG::~TPictureJPG() = default;

bool TPictureJPG::ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) {
  if (!stream.HasSource()) return false;
  stream.Seek(0);
  TJpegStream adapter(&stream);
  std::unique_ptr<JpegSession> session(new JpegSession);
  PrepareSession(session.get(), &adapter);
  uint32_t w = 0, h = 0;
  if (!ReadJpegHeaderGuarded(session.get(), &w, &h)) {
    LogJpegError(stream, *session);
    return false;
  }
  // The check assumes 4 bytes per texel, the default, so a size accepted here also fits a 3-byte
  // picture. It also bounds both sides, which keeps the casts below in range.
  if (!IsPictureSizeAllowed(w, h)) {
    stream.LogProblem(u"JPEG", u"the size is beyond the picture memory limit");
    return false;
  }
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

bool TPictureJPG::DecodeStream(TPictureStream& stream, TPictureMEM& picture) {
  if (!stream.HasSource()) return false;
  stream.Seek(0);
  const int32_t texelBytes = picture.GetBytesPerTexel();
  if (!picture.GetPixels() || (texelBytes != 3 && texelBytes != 4)) return false;
  std::vector<JSAMPROW> rows(static_cast<size_t>(picture.GetPixelHeight()));
  // GetRow counts from the top whatever the storage order, so a bottom-up picture needs no flip
  // after decoding.
  for (int32_t y = 0; y < picture.GetPixelHeight(); ++y) rows[y] = picture.GetRow(y);
  JpegDecodeJob job;
  const bool red = picture.IsRedFirst();
  job.space = texelBytes == 4 ? (red ? JCS_EXT_RGBA : JCS_EXT_BGRA) : (red ? JCS_EXT_RGB : JCS_EXT_BGR);
  job.components = texelBytes;
  job.rows = rows.data();
  job.width = static_cast<JDIMENSION>(picture.GetPixelWidth());
  job.height = static_cast<JDIMENSION>(picture.GetPixelHeight());
  job.maxMemory = static_cast<long>(std::min<uint64_t>(GetPictureMemoryLimit(), LONG_MAX));

  TJpegStream adapter(&stream);
  std::unique_ptr<JpegSession> session(new JpegSession);
  PrepareSession(session.get(), &adapter);
  if (!DecodeJpegGuarded(session.get(), &job)) {
    if (session->error.message[0])
      LogJpegError(stream, *session);
    else
      stream.LogProblem(u"JPEG", u"the frame does not match the picture");
    return false;
  }
  // libjpeg treats the inserted marker as a regular end, so a truncated picture is found only by
  // these flags.
  if (session->source.insertedEnd || session->source.readError) {
    stream.LogProblem(u"JPEG", u"the data ends early");
    return false;
  }
  adapter.Detach();
  return true;
}

bool TPictureJPG::Close() { return TPictureFormat::Close(); }
