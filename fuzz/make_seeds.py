#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/NAME/.

The seeds come from the project's own fixture writers (tests/fixtures/*.py),
its hand-written fixtures and peltool (the libraries' writers), plus short
hand-made texts where a format is a few words. Run it again after a format
changes, and commit what it wrote (it replaces its own files and leaves the
rest; the JPEG, GIF, WebP and PCX seeds come from fuzz/picture_seeds.cpp):

    python3 fuzz/make_seeds.py build/asan/tools/peltool/peltool
"""
import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
sys.path.insert(0, FIXTURES)
import make_pel3  # noqa: E402

CORPUS = os.path.join(ROOT, "fuzz", "corpus")
LARGEST_SEED = 64 * 1024


def put(target, name, data, largest=LARGEST_SEED):
    if isinstance(data, str):
        data = data.encode("utf-8")
    if len(data) > largest:
        return
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def frame(kind, payload):
    if isinstance(payload, str):
        payload = payload.encode("utf-8")
    return kind.encode("ascii") + struct.pack("<I", len(payload)) + payload


def png(width, height, colour_type, depth, interlace=0, extra=b""):
    """A PNG straight from the chunk layout: every row filter 0, samples from
    a simple pattern; `extra` chunks go before IDAT (PLTE, tRNS, ...)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    row_bytes = (width * channels * depth + 7) // 8
    rows = b"".join(b"\0" + bytes((x * 7 + y * 13) & 0xFF for x in range(row_bytes)) for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def plte(count):
    body = b"".join(bytes((i * 3 & 0xFF, i * 5 & 0xFF, i * 11 & 0xFF)) for i in range(count))
    return struct.pack(">I", len(body)) + b"PLTE" + body + struct.pack(">I", zlib.crc32(b"PLTE" + body))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_seeds.py PELTOOL\n")
        return 2
    peltool = sys.argv[1]
    work = tempfile.mkdtemp(prefix="pel-seeds-")
    try:
        return write_all(peltool, work)
    finally:
        shutil.rmtree(work)


def write_all(peltool, work):
    project = read(os.path.join(FIXTURES, "small_project.ped"))
    dump = subprocess.run([peltool, "dump", os.path.join(FIXTURES, "small_project.ped")],
                          check=True, capture_output=True).stdout
    # peltool's log lines go to standard output after the document.
    dump = dump[:dump.rindex(b"</PellucineAdventure>") + len(b"</PellucineAdventure>\n")]
    binary = os.path.join(work, "small.peb")
    subprocess.run([peltool, "convert", os.path.join(FIXTURES, "small_project.ped"), binary],
                   check=True, capture_output=True)
    pel3 = os.path.join(work, "pel3")
    subprocess.run([sys.executable, os.path.join(FIXTURES, "make_pel3.py"), pel3], check=True)
    pbin = os.path.join(work, "pbin")
    subprocess.run([sys.executable, os.path.join(FIXTURES, "make_pbin.py"), pbin], check=True)

    # Text conversion and value texts.
    texts = {
        "ascii": "plain text 123",
        "latin": "Zw\u00f6lf & S\u00f6hne",
        "cjk": "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8",
        "astral": "notes \U0001d11e and \U0001f600",
        "combining": "e\u0301 a\u0308 o\u0302 n\u0303",
    }
    for name, text in texts.items():
        put("utf8", name, text)
    put("utf8", "invalid", b"ok \xff\xfe bad \xc3 cut \xed\xa0\x80 surrogate \xf4\x90\x80\x80 high \xe2\x82")
    put("utf8", "utf16", "w\u00f6rds \U0001f600".encode("utf-16-le") + b"\x00\xd8\x41\x00")
    for i, text in enumerate(["1280x720", "0x0", "99999999999x1", "ff8000", "FFee0A", "12.5abc",
                              "-0x1F", "  -42", "T", "t", "1e400", "127.0.0.1:40001", "host:",
                              "movies/intro.ogv", ".5e-3"]):
        put("valuetext", "value%02d" % i, text)

    # Format texts: the first byte is the buffer capacity.
    for i, text in enumerate(["%d %s", "%05d|%-8.3f|%g", "%lld %I64d %ld", "%x %X %o %p %P",
                              "%c%c%%", "%10s|%.2s", "%f %.0f %.12f", "%u %i", "%999d", "%q%s"]):
        put("format", "format%02d" % i, bytes([(i * 37) % 256]) + text.encode())

    # Settings and line files.
    put("keyvalue", "settings", "[video]\nwidth=1280\nheight=720\nscale=1.5\nfull=1\n[audio]\n"
        "device=Default \u00e9\nvolume=0.8\nname=a=b\n")
    put("keyvalue", "crlf", "a=1\r\nb=text\r\n[s]\r\nc=2.\r\n=empty key\r\nnovalue\r\n")
    put("linefile", "lines", "first\tsecond\tthird\r\nk;v;w\r\n\r\nlast line without end")
    put("linefile", "utf8", "Zw\u00f6lf\tS\u00f6hne\n\U0001f600;x\n")

    # XML documents and project data.
    put("xml", "small_project.ped", project)
    put("xml", "dump.xml", dump)
    put("xml", "entities", '<?xml version="1.0"?><a x="1" y=\'2.5\'>t &lt;&amp;&#x41;&#66;<b/><![CDATA[c]]>'
        '<!-- c --><c z="T"/></a>')
    put("project_xml", "small_project.ped", project)
    put("project_xml", "dump.xml", dump)
    put("project_xml", "savegame.ped", '<?xml version="1.0" encoding="UTF-8"?>\n<SaveGame version="199">'
        '<TextsSave tableId="24"><TextSave id="5"/></TextsSave></SaveGame>\n')
    # The clipboard text: a project document whose Game object is the
    # clipboard's own, listing the copied objects.
    clip = re.sub(rb"<Game .*?</Game>",
                  b'<Clipboard name="" id="1" order="1"><ClipboardObjects>'
                  b'<Link id="1" tableId="4" LinkAny="F"/><Link id="2" tableId="4" LinkAny="F"/>'
                  b"</ClipboardObjects></Clipboard>", dump, count=1, flags=re.S)
    put("clipboard", "scenes.xml", clip)
    put("clipboard", "dump.xml", dump)

    # Savegame state entries: a crafted one, the same cut in the middle, the
    # text form with every handler piece, the test schema's savegame.
    crafted = os.path.join(work, "crafted.pbin")
    subprocess.run([sys.executable, os.path.join(FIXTURES, "make_crafted_savegame.py"), crafted, "3", "1"], check=True)
    cut = os.path.join(work, "cut.pbin")
    subprocess.run([sys.executable, os.path.join(FIXTURES, "make_crafted_savegame.py"), "--cut", crafted, cut],
                   check=True)
    put("savegame", "crafted.pbin", read(crafted))
    put("savegame", "cut.pbin", read(cut))
    put("savegame", "text.ped", '<?xml version="1.0" encoding="UTF-8"?>\n<SaveGame version="199"><Game '
        'GameSaveGameName="Hall 5.3.2024, 14:07h" GameRegisteredEventHandlers="mainLoop:a,b.c;mouseEvent:m|3|4,n|;'
        'keyEvent:k;engineEvent:e;actionArea:x;animationStarted:s;animationStopped:t;textStarted:u;textStopped:v;'
        'objtweens:(-1,1)#7#0#10#3000#32#1000#5#6|(6,1)#2#0#1#10#40#0#0#1|"/>'
        '<TextsSave tableId="24"><TextSave id="5"/></TextsSave></SaveGame>\n')
    put("savegame", "testschema.pbin", read(os.path.join(pbin, "savegame.pbin")))

    put("pbin", "small.peb", read(binary))
    for name in sorted(os.listdir(pbin)):
        put("pbin", name, read(os.path.join(pbin, name)))

    # Containers and their streams.
    for name in sorted(os.listdir(pel3)):
        if name.endswith(".pel"):
            put("container", name, read(os.path.join(pel3, name)))
    text = b"".join(b"line %04d of a chunked text\n" % i for i in range(300))
    put("chunked", "plain", make_pel3.chunked(text, False, "pw"))
    put("chunked", "enciphered", make_pel3.chunked(text, True, "pw"))
    put("chunked", "project", make_pel3.chunked(project, False, "pw"))
    put("chunked", "empty", make_pel3.chunked(b"", False, "pw"))
    # A container whose one entry is a chunked stream, the way the builder
    # stores a large project text.
    stream = make_pel3.chunked(project, True, "pw")
    put("container", "chunked.pel", make_pel3.container(
        [(0, len(stream), len(project), make_pel3.FLAG_CHUNKED | make_pel3.FLAG_ENCIPHERED)], stream, "pw"))
    put("memorybuffer", "zlib", zlib.compress(text))
    put("memorybuffer", "zlib_level1", zlib.compress(project, 1))
    put("memorybuffer", "raw", bytes(range(256)))

    # The mixer graph: the templates and every kind of node, in the stored form.
    graph = read(os.path.join(ROOT, "tests", "sound", "GraphJsonTest.cpp")).decode("utf-8")
    graph += read(os.path.join(ROOT, "sound", "graph", "GraphBuild.cpp")).decode("utf-8")
    seen = set()
    for literal in re.findall(r"\"(\[\{'(?:[^\"\\]|\\.)*)\"", graph):
        if literal in seen:
            continue
        seen.add(literal)
        put("graph", "stored%02d" % len(seen), literal.encode().decode("unicode_escape").encode("utf-8"))
    waysystem_seeds()
    put("graph", "plain", '[{"type":"mix","volume":0.5,"blendtracks":[],"auto":[]},[{"type":"sound"}]]')

    # Pictures: every PNG colour type and depth, a palette with tRNS, the
    # container fixture's picture and a 1x1 interlaced one.
    put("picture_png", "rgba8.png", png(6, 5, 6, 8))
    put("picture_png", "rgb16.png", png(3, 4, 2, 16))
    put("picture_png", "gray1.png", png(9, 3, 0, 1))
    put("picture_png", "grayalpha8.png", png(4, 4, 4, 8))
    trns = struct.pack(">I", 3) + b"tRNS" + b"\0\x80\xff" + struct.pack(">I", zlib.crc32(b"tRNS\0\x80\xff"))
    put("picture_png", "palette4.png", png(5, 2, 3, 4, extra=plte(16) + trns))
    put("picture_png", "interlaced.png", png(1, 1, 6, 8, interlace=1))
    put("picture_png", "fixture.png", make_pel3.png(37, 21))

    put("picture_svg", "shapes.svg", '<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="12" height="8" '
        'viewBox="0 0 24 16"><rect x="1" y="1" width="10" height="6" fill="#f80" stroke="blue"/>'
        '<circle cx="16" cy="8" r="5" fill="url(#g)"/><defs><linearGradient id="g"><stop offset="0" stop-color="red"/>'
        '<stop offset="1" stop-color="green" stop-opacity="0.5"/></linearGradient></defs>'
        '<path d="M2 14 L8 10 Q12 16 20 12 Z" fill="none" stroke="#000"/><text x="2" y="15">Hi</text></svg>')
    put("picture_svg", "sizes.svg", '<svg xmlns="http://www.w3.org/2000/svg" width="2.5in" height="30mm">'
        '<g transform="rotate(30) scale(2)"><ellipse cx="5" cy="5" rx="4" ry="2"/></g></svg>')

    # Shader archives as tools/shaderpack.py builds them, and one as a blob.
    programs = os.path.join(ROOT, "graphicslib", "shaders", "programs.txt")
    for name in ("yuv.bin", "outline.bin"):
        archive = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "shaderpack.py"), "--archive", name,
                                  programs], check=True, capture_output=True).stdout
        put("shader", name, archive)
    put("shader", "outline.blob", b"PNCBIN" + base64.b64encode(struct.pack("<I", len(archive))
                                                               + zlib.compress(archive)))

    # Ossel sources for the parser.
    put("ossel_parse", "unit", read(os.path.join(CORPUS, "ossel_lex", "script")))
    put("ossel_parse", "types", "List<Map<String, Int>>, Int?, (Int) -> Void")
    put("ossel_parse", "block", "{ var a = [1, 2, 3]; for (x in a) { if (x > 1) break; else continue; } "
        "repeat { a.pop(); } until (a.isEmpty); return a?.size ?? 0; }")

    # Fonts: the smallest TrueType face of the system's DejaVu family, whole
    # (a cut face does not open, and the glyph code is the deep part).
    font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf"
    if os.path.exists(font):
        put("font", "DejaVuSansMono-Oblique.ttf", read(font), largest=300 * 1024)

    # Sprite table texts as the Lua host writes them.
    put("sprite_lua", "full", "return {path='scenes/a b.png',position={x=3,y=-4},transparency=eTransparencyColorKey,"
        "transpcolor=16711935,pause=250}")
    put("sprite_lua", "escapes", "{path='q\\'s\\\\\\n\\t\\065',position={x=0x10,y=1.5e2},transparency=2}")
    put("sprite_lua", "names", '{ ["path"] = "p.png"; transparency = eTransparencyAlpha, pause = nil, [1] = true, }')

    # The developer link: frames as the tool writes them.
    put("link", "frames", frame("INIT", "") + frame("LOGM", "a log line") + frame("CMND", b"\x00\x01\x02")
        + frame("PART", "x" * 10)[:9])
    put("link", "long", frame("DATA", bytes(range(256)) * 40))
    put("netfile", "content", frame("OPEN", "7;5;hello") + frame("EXIS", "1"))
    put("netfile", "reads", frame("LOGM", "other") + frame("OPEN", "3;20;") + frame("READ", "0123456")
        + frame("READ", "789abcd") + frame("READ", "") + frame("EXIS", ""))
    # The shell's settings file and command line (arguments separated by NUL).
    put("config", "settings", "' the player's settings\r\n# comment\r\nFile = game.pel\r\nPassword = se cret\r\n"
        "Fullscreen = No\r\nResizeable=Yes\r\nIntro = No\r\nResolution = 1280x720\r\nLogLevel = Info\r\n"
        "Language = German\r\nMusicVolume = 80\r\nSoundVolume = 70\r\nSpeechVolume = 60\r\n"
        "MovieVolume = 50\r\nGlobalVolume = 100\r\nBrightness = 40\r\nUseTextureCompression = Enabled\r\n"
        "Device = GL\r\nLockCursor = on\r\nUseTextureForWidescreen = No\r\n")
    put("config", "bom", b"\xef\xbb\xbfResolution = Custom\nWindowSize = 800x600\nunknown\nDevice = Vulkan\n\0x")
    for i, args in enumerate([["-w", "-re", "-r", "800x600", "game.pel"], ["-ll", "info", "-lf", "log.txt", "-s", "1"],
                              ["-g", "gl", "-l", "de", "-uld", "1", "-dev", "gl", "-p", "pw"],
                              ["-sc", "Start", "-deb", "127.0.0.1:40001", "-net", "-sp", "/tmp/saves"],
                              ["-tc", "-ns", "-nv", "-prof", "1", "-utw", "0", "-dbo", "x", "a", "b"]]):
        put("cmdline", "args%d" % i, "\0".join(args))

    # Ossel script source.
    put("ossel_lex", "script", "// a script\nclass Door {\n  var open = false;\n  function toggle(n) {\n"
        "    open = !open; /* flip */\n    return n >= 0x1F ? 1.5e-3 : 10L;\n  }\n}\n"
        "try { x ??= a?.b[1...5]; } catch (e) { print(\"${e|x2} and $name\"); }\n"
        "r = /ab[/]c/gi; s = @\"raw\"\"q\"; c = '\\n'; w = L\"w\";\n")
    put("ossel_lex", "strings", "\"a${\"b${c}d\"}e\" \"${ {a} }x\" \"${a||b}\" 0x1.8p3 1..<2 a..>b >>= <<= |= &=")
    put("ossel_lex", "bom", b"\xef\xbb\xbfx \"\xc3\xa9\" @ \xff")
    put("netfile", "short", frame("OPEN", "3;100;only this") + frame("EXIS", "yes"))
    return 0


def waysystem_seeds():
    """The way-system targets' seeds: plain rooms, way points at the ends of
    the int32 range, and a self-crossing border of 2,000 vertices."""
    import random
    def pairs16(points):
        return b"".join(struct.pack("<hh", x, y) for x, y in points)
    def inside(x, y, polygon):
        result = False
        for i in range(len(polygon)):
            (px, py), (qx, qy) = polygon[i], polygon[(i + 1) % len(polygon)]
            if (py > y) != (qy > y) and x < px + (y - py) * (qx - px) / (qy - py):
                result = not result
        return result
    rng = random.Random(76)
    tangle = [(rng.randrange(0, 10000), rng.randrange(0, 10000)) for _ in range(2000)]
    ends = []
    while len(ends) < 2:
        x, y = rng.randrange(0, 2500) + (7000 if ends else 0), rng.randrange(0, 10000)
        if inside(x, y, tangle):
            ends.append((x, y))
    put("waysystem", "self_crossing_2000", b"\0" + pairs16(tangle + ends))
    # A room whose floor is 1,000 teeth leaning over each other, a hole, and
    # a pocket out of reach as the target: the search must give up in time.
    teeth = [p for i in range(1000) for p in ((i * 10, 0), (i * 10 + 25, 400))]
    teeth += [(10000, 0), (10000, 10000), (0, 10000), (-10000, -10000), (4000, 4000), (6000, 4000), (6000, 6000),
              (4000, 6000), (-10000, -10000), (20000, 20000), (21000, 20000), (21000, 21000), (20000, 21000)]
    put("waysystem", "teeth_out_of_reach", b"\0" + pairs16(teeth + [(5000, 8000), (20500, 20500)]))

    def way_points(flags, points, start, target, border):
        data = struct.pack("<BB", flags, len(points))
        for x, y, size, relations in points:
            data += struct.pack("<iihI", x, y, size, relations)
        data += struct.pack("<iiii", *start, *target)
        return data + b"".join(struct.pack("<ii", x, y) for x, y in border)
    room = [(0, 0), (1000, 0), (1000, 1000), (0, 1000), (-10000, -10000), (400, 400), (600, 400), (600, 600),
            (400, 600)]
    put("waysystem_points", "room_hole", way_points(0, [(100, 100, 50, 0b110), (900, 100, 80, 0b101),
                                                        (900, 900, 100, 0b011)], (50, 50), (950, 950), room))
    put("waysystem_points", "no_goal", way_points(1, [(100, 100, -1, 0b10), (900, 900, -1, 0b01)], (50, 50),
                                                  (-1, -1), room))
    put("waysystem_points", "vertex_search", way_points(2, [], (450, 300), (450, 700), room))
    low = -2 ** 31
    put("waysystem_points", "int32_ends", way_points(4, [(low, low, 10, 0b10), (100, 100, 20, 0b01),
                                                         (2 ** 31 - 1, low, 30, 0b1)], (10, 10), (0, 0),
                                                     [(low, low), (2 ** 31 - 1, low), (2 ** 31 - 1, 2 ** 31 - 1),
                                                      (low, 2 ** 31 - 1)]))


if __name__ == "__main__":
    sys.exit(main())
