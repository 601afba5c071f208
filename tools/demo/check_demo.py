#!/usr/bin/env python3
"""Re-runs the demo's generators into a temporary folder and compares their
output with what is committed: every picture make_art.py draws with the
picture of that name in demo/gfx (header and pixels; the compressed bytes
may differ between zlib versions), every skeleton file it writes with the
file of that name (bytes), make_project.py's project with demo/demo.ped
(text), make_models.py's figures with demo/models (text), make_sounds.py's
sounds with demo/sfx (bytes), make_media.sh's movies with demo/movies
(bytes) and make_scripts.py's Lua with demo/scripts (bytes). Exits 0 when all
agree, 1 with a line per difference.

    python3 tools/demo/check_demo.py SOURCE_ROOT
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def png_content(path):
    """(IHDR bytes, decompressed IDAT bytes) of a PNG file."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(f'{path}: not a PNG file')
    pos, header, idat = 8, b'', b''
    while pos + 8 <= len(data):
        length, = struct.unpack('>I', data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            header = body
        elif kind == b'IDAT':
            idat += body
    return header, zlib.decompress(idat)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: check_demo.py SOURCE_ROOT')
    root = sys.argv[1]
    tools = os.path.join(root, 'tools', 'demo')
    differences = []
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(tools, 'make_art.py'), out], check=True)
        project = os.path.join(out, 'demo.ped')
        subprocess.run([sys.executable, os.path.join(tools, 'make_project.py'), project], check=True)
        pictures = sorted(name for name in os.listdir(out) if name.endswith('.png'))
        if not pictures:
            differences.append('make_art.py drew no pictures')
        for name in pictures:
            committed = os.path.join(root, 'demo', 'gfx', name)
            if not os.path.exists(committed):
                differences.append(f'demo/gfx/{name} is missing: run tools/demo/make_art.py demo/gfx')
            elif png_content(committed) != png_content(os.path.join(out, name)):
                differences.append(f'demo/gfx/{name} differs from what make_art.py draws')
        for name in sorted(n for n in os.listdir(out) if n.endswith('.json')):  # skeletons
            committed = os.path.join(root, 'demo', 'gfx', name)
            with open(os.path.join(out, name), 'rb') as f:
                made = f.read()
            if not os.path.exists(committed) or open(committed, 'rb').read() != made:
                differences.append(f'demo/gfx/{name} differs from what make_art.py writes: '
                                   'run tools/demo/make_art.py demo/gfx')
        with open(project, encoding='utf-8') as f:
            made = f.read()
        with open(os.path.join(root, 'demo', 'demo.ped'), encoding='utf-8') as f:
            if f.read() != made:
                differences.append('demo/demo.ped differs from what make_project.py writes: '
                                   'run tools/demo/make_project.py demo/demo.ped')
        models = os.path.join(out, 'models')
        subprocess.run([sys.executable, os.path.join(tools, 'make_models.py'), models], check=True)
        for name in sorted(os.listdir(models)):
            committed = os.path.join(root, 'demo', 'models', name)
            with open(os.path.join(models, name), encoding='utf-8') as f:
                made = f.read()
            if not os.path.exists(committed):
                differences.append(f'demo/models/{name} is missing: run tools/demo/make_models.py demo/models')
                continue
            with open(committed, encoding='utf-8') as f:
                if f.read() != made:
                    differences.append(f'demo/models/{name} differs from what make_models.py writes')
        for folder, command, maker in (
                ('sfx', [sys.executable, os.path.join(tools, 'make_sounds.py')], 'tools/demo/make_sounds.py'),
                ('movies', ['sh', os.path.join(tools, 'make_media.sh')], 'sh tools/demo/make_media.sh')):
            made_folder = os.path.join(out, folder)
            subprocess.run(command + [made_folder], check=True)
            for name in sorted(os.listdir(made_folder)):
                committed = os.path.join(root, 'demo', folder, name)
                with open(os.path.join(made_folder, name), 'rb') as f:
                    made = f.read()
                if not os.path.exists(committed) or open(committed, 'rb').read() != made:
                    differences.append(f'demo/{folder}/{name} differs from what {maker} writes: '
                                       f'run {maker} demo/{folder}')
        scripts = os.path.join(out, 'scripts')
        subprocess.run([sys.executable, os.path.join(tools, 'make_scripts.py'), scripts], check=True)
        for folder, _, names in os.walk(scripts):
            for name in sorted(names):
                relative = os.path.relpath(os.path.join(folder, name), scripts)
                committed = os.path.join(root, 'demo', 'scripts', relative)
                with open(os.path.join(folder, name), 'rb') as f:
                    made = f.read()
                if not os.path.exists(committed) or open(committed, 'rb').read() != made:
                    differences.append(f'demo/scripts/{relative} differs from what make_scripts.py writes: '
                                       'run tools/demo/make_scripts.py demo/scripts')
    for line in differences:
        print(line)
    return 1 if differences else 0


if __name__ == '__main__':
    sys.exit(main())
