#!/usr/bin/env python3
"""Builds the shader archives ("PNBIN") from their descriptions.

  shaderpack.py --table OUT.cpp DESCRIPTIONS     the generated built-in table
  shaderpack.py --archive NAME DESCRIPTIONS      one archive text to stdout

DESCRIPTIONS is a programs.txt file (format in its header); GLSL sources are
read from its folder. Every archive holds eight records, the four languages
(glsl, hlsl3, hlsl4, pssl) for both stages, vertex stage first ("3d_"
programs: pixel stage first). Every payload ends with a line feed that its
length counts; the archive's last record leaves that line feed out while its
length still counts it.

Constant-block layouts, in 4-byte units: hlsl3 gives every scalar or vector
its own register (4 units) and a matrix one register per column; hlsl4 packs
components so that none straddles a 4-unit boundary, and starts matrices and
array elements on one. "#size" is the end of the last entry. Samplers are
listed as "_t_" + name with their register in place of the offset.

Test descriptions may give any record's payload inline:
  payload LANGUAGE STAGE TEXT       (TEXT up to the end of the line)
"""
import os
import re
import sys
import zlib

LANGUAGES = ["glsl", "hlsl3", "hlsl4", "pssl"]
COMPONENTS = {"float": 1, "int": 1, "vec2": 2, "vec3": 3, "vec4": 4, "mat3": 12, "mat4": 16}


class Program:
    def __init__(self, name):
        self.name = name
        self.attributes = []  # (name, components, byte colour)
        self.uniforms = {"vs": [], "ps": []}  # (name, type)
        self.samplers = []
        self.glsl = None  # (vertex base, fragment base)
        self.payloads = {}  # (language, stage) -> text


def expand(entry):
    name, kind = entry.rsplit(":", 1)
    if kind not in COMPONENTS:
        raise SystemExit("unknown uniform type %r in %r" % (kind, entry))
    m = re.match(r"^(\w+)\[(\d+)\](\.\w+)?$", name)
    if not m:
        return [(name, kind)]
    return [("%s[%d]%s" % (m.group(1), i, m.group(3) or ""), kind) for i in range(int(m.group(2)))]


def parse(path):
    programs = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            key, _, rest = line.partition(" ")
            if key == "archive":
                programs.append(Program(rest.strip()))
                continue
            if not programs:
                raise SystemExit("%s: %r before the first archive" % (path, line))
            p = programs[-1]
            if key == "attributes":
                for entry in rest.split():
                    name, count = entry.split(":")
                    p.attributes.append((name, int(count.rstrip("b")), count.endswith("b")))
            elif key in ("vs", "ps"):
                for entry in rest.split():
                    p.uniforms[key].extend(expand(entry))
            elif key == "samplers":
                p.samplers = rest.split()
            elif key == "glsl":
                bases = rest.split()
                if len(bases) not in (1, 2):
                    raise SystemExit("%s: glsl takes one or two bases: %r" % (path, line))
                p.glsl = (bases[0], bases[-1])
            elif key == "payload":
                language, stage, text = rest.split(" ", 2)
                p.payloads[(language, stage)] = text
            else:
                raise SystemExit("%s: unknown key %r" % (path, key))
    return programs


def semantics(attributes):
    out = []
    extra = 0
    for name, _, byte_colour in attributes:
        lower = name.lower()
        if "position" in lower:
            out.append("POSITION")
        elif byte_colour or "color" in lower:
            out.append("COLOR")
        elif extra == 0:
            out.append("TEXCOORD")
            extra = 1
        else:
            out.append("TEXCOORD%d" % extra)
            extra += 1
    return out


def layout(uniforms, language):
    """(name, offset) per uniform and the block size, in 4-byte units."""
    entries = []
    offset = 0
    size = 0
    for name, kind in uniforms:
        n = COMPONENTS[kind]
        if language == "hlsl3":
            offset = (offset + 3) // 4 * 4
            entries.append((name, offset))
            size = offset + n
            offset += n if n > 4 else 4
        else:
            starts_row = n > 4 or "[" in name
            if starts_row or offset % 4 + n > 4:
                offset = (offset + 3) // 4 * 4
            entries.append((name, offset))
            offset += n
            size = offset
    return entries, size


def metadata(program, language, stage):
    text = ""
    if stage == "vs":
        for (name, count, byte_colour), semantic in zip(program.attributes, semantics(program.attributes)):
            bytes_per = 1 if (byte_colour and language != "glsl") else 4
            text += "%s;%d;%d;%s;" % (name, count, bytes_per, semantic)
    if language == "glsl":
        return text
    entries, size = layout(program.uniforms[stage], language)
    text += "#"
    for name, offset in entries:
        text += "%s;%d;" % (name, offset)
    if stage == "ps":
        for register, sampler in enumerate(program.samplers):
            text += "_t_%s;%d;" % (sampler, register)
    text += "#size;%d;" % size
    return text


def payload(program, language, stage, folder):
    if (language, stage) in program.payloads:
        text = program.payloads[(language, stage)]
    elif language == "glsl" and program.glsl:
        base = program.glsl[0] + ".vert" if stage == "vs" else program.glsl[1] + ".frag"
        with open(os.path.join(folder, base), encoding="utf-8") as f:
            text = f.read()
    else:
        text = ""
    if not text.endswith("\n"):
        text += "\n"
    return text.encode("utf-8")


def archive(program, folder):
    stages = ["ps", "vs"] if program.name.startswith("3d_") else ["vs", "ps"]
    records = [(language, stage) for stage in stages for language in LANGUAGES]
    out = bytearray(b"PNBIN\n")
    for i, (language, stage) in enumerate(records):
        meta = metadata(program, language, stage).encode("utf-8")
        data = payload(program, language, stage, folder)
        out += b"%s;%s;%d;" % (language.encode(), stage.encode(), len(meta))
        out += meta
        out += b"%d;" % len(data)
        out += data[:-1] if i == len(records) - 1 else data
    return bytes(out)


def table(programs, folder):
    lines = [
        "// The built-in shader archives. Generated by tools/shaderpack.py from",
        "// graphicslib/shaders/programs.txt at build time; do not edit.",
        '#include "graphicslib/ShaderArchive.h"',
        "",
        "namespace {",
    ]
    entries = []
    for index, program in enumerate(programs):
        text = archive(program, folder)
        packed = zlib.compress(text, 9)
        body = ",".join(str(b) for b in packed)
        lines.append("const unsigned char kData%d[] = {%s};" % (index, body))
        entries.append('    {"%s", kData%d, %d, %d},' % (program.name, index, len(text), len(packed)))
    lines.append("const TBuiltInShaderArchive BuiltInShaderArchive[] = {")
    lines.extend(entries)
    lines.append("};")
    lines.append("constexpr int32_t kArchiveCount = int32_t(sizeof(BuiltInShaderArchive) / sizeof(BuiltInShaderArchive[0]));")
    lines.append("}  // namespace")
    lines.append("")
    lines.append("int32_t BuiltInShaderArchiveCount() { return kArchiveCount; }")
    lines.append("")
    lines.append("const TBuiltInShaderArchive& BuiltInShaderArchiveAt(int32_t index) {")
    lines.append("  return BuiltInShaderArchive[index >= 0 && index < kArchiveCount ? index : 0];")
    lines.append("}")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 4 or argv[1] not in ("--table", "--archive"):
        sys.stderr.write(__doc__)
        return 2
    descriptions = argv[3]
    folder = os.path.dirname(os.path.abspath(descriptions))
    programs = parse(descriptions)
    if argv[1] == "--archive":
        for program in programs:
            if program.name == argv[2]:
                sys.stdout.buffer.write(archive(program, folder))
                return 0
        sys.stderr.write("no archive %s in %s\n" % (argv[2], descriptions))
        return 1
    text = table(programs, folder)
    temp = argv[2] + ".tmp"
    with open(temp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temp, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
