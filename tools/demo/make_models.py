#!/usr/bin/env python3
"""Writes the demo's 3D figure, the lighthouse keeper, as one glTF 2.0 file:

    python3 tools/demo/make_models.py demo/models

demo/models/keeper.gltf: boxes with vertex colours (boots, trousers, a navy
coat, two arms, a face and a white cap) on a skeleton of four bones, Body at
the hips with Head, ArmL and ArmR under it, and two animations: "Idle"
(index 0: he breathes and looks about, 2 s) and "Wave" (index 1: the right
arm goes up and waves, 2 s). The feet stand on y = 0, the figure is two
units tall and faces +z.

One JSON document whose single buffer is a base64 data URI (json, struct,
base64 only). The glTF layout used: buffers, bufferViews, accessors
(componentType 5126 float, 5125 uint32, 5121 uint8), one mesh with
POSITION, NORMAL, COLOR_0, JOINTS_0, WEIGHTS_0 and indices, one material,
nodes with translation and rotation, one skin with inverseBindMatrices,
animations with LINEAR samplers.
"""
import base64
import json
import math
import os
import struct
import sys

FLOAT, UINT32, UINT8 = 5126, 5125, 5121
WIDTH = {'SCALAR': 1, 'VEC3': 3, 'VEC4': 4, 'MAT4': 16}
PACK = {FLOAT: 'f', UINT32: 'I', UINT8: 'B'}

# Bones: name, parent, position (in the figure's space).
BONES = [('Body', None, (0.0, 0.9, 0.0)), ('Head', 0, (0.0, 1.55, 0.0)),
         ('ArmL', 0, (-0.42, 1.45, 0.0)), ('ArmR', 0, (0.42, 1.45, 0.0))]

# Boxes: bone, centre, half size, colour.
NAVY, SKIN, WHITE, DARK, GREY = (0.12, 0.18, 0.42), (0.93, 0.72, 0.56), (0.95, 0.95, 0.95), (0.15, 0.1, 0.08), \
    (0.3, 0.32, 0.36)
BOXES = [
    (0, (-0.15, 0.08, 0.03), (0.11, 0.08, 0.16), DARK),  # boots
    (0, (0.15, 0.08, 0.03), (0.11, 0.08, 0.16), DARK),
    (0, (-0.15, 0.5, 0.0), (0.1, 0.34, 0.1), GREY),  # trousers
    (0, (0.15, 0.5, 0.0), (0.1, 0.34, 0.1), GREY),
    (0, (0.0, 1.15, 0.0), (0.32, 0.34, 0.18), NAVY),  # coat
    (1, (0.0, 1.68, 0.0), (0.17, 0.17, 0.16), SKIN),  # face
    (1, (0.0, 1.9, 0.0), (0.19, 0.06, 0.18), WHITE),  # cap
    (2, (-0.48, 1.15, 0.0), (0.07, 0.3, 0.08), NAVY),  # arms, hanging from the shoulders
    (3, (0.48, 1.15, 0.0), (0.07, 0.3, 0.08), NAVY),
]


class Writer:
    def __init__(self):
        self.data = bytearray()
        self.doc = {'asset': {'version': '2.0', 'generator': 'make_models.py'}, 'buffers': [], 'bufferViews': [],
                    'accessors': [], 'meshes': [], 'nodes': [], 'scenes': [], 'scene': 0}

    def accessor(self, values, kind, component=FLOAT, bounds=False):
        while len(self.data) % 4:
            self.data.append(0)
        packed = struct.pack('<%d%s' % (len(values), PACK[component]), *values)
        self.doc['bufferViews'].append({'buffer': 0, 'byteOffset': len(self.data), 'byteLength': len(packed)})
        self.data += packed
        width = WIDTH[kind]
        acc = {'bufferView': len(self.doc['bufferViews']) - 1, 'componentType': component,
               'count': len(values) // width, 'type': kind}
        if bounds:
            acc['min'] = [min(values[i::width]) for i in range(width)]
            acc['max'] = [max(values[i::width]) for i in range(width)]
        self.doc['accessors'].append(acc)
        return len(self.doc['accessors']) - 1

    def save(self, path):
        uri = 'data:application/octet-stream;base64,' + base64.b64encode(bytes(self.data)).decode('ascii')
        self.doc['buffers'].append({'byteLength': len(self.data), 'uri': uri})
        with open(path, 'w') as out:
            json.dump(self.doc, out, indent=1)


def box(centre, half):
    """Positions, normals and indices of a box, faces wound counter-clockwise from outside."""
    positions, normals, indices = [], [], []
    for axis in range(3):
        for sign in (-1, 1):
            n = [0, 0, 0]
            n[axis] = sign
            u, v = [0, 0, 0], [0, 0, 0]
            u[(axis + 1) % 3] = 1
            v[(axis + 2) % 3] = 1
            if sign < 0:
                u, v = v, u
            base = len(positions) // 3
            for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                positions += [centre[i] + half[i] * (n[i] + a * u[i] + b * v[i]) for i in range(3)]
                normals += n
            indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return positions, normals, indices


def quaternion_z(degrees):
    h = math.radians(degrees) / 2
    return [0.0, 0.0, math.sin(h), math.cos(h)]


def quaternion_y(degrees):
    h = math.radians(degrees) / 2
    return [0.0, math.sin(h), 0.0, math.cos(h)]


def keeper(folder):
    w = Writer()
    positions, normals, colours, joints, weights, indices = [], [], [], [], [], []
    for bone, centre, half, colour in BOXES:
        p, n, i = box(centre, half)
        base = len(positions) // 3
        positions += p
        normals += n
        indices += [base + k for k in i]
        count = len(p) // 3
        colours += (list(colour) + [1.0]) * count
        joints += [bone, 0, 0, 0] * count
        weights += [1.0, 0.0, 0.0, 0.0] * count
    w.doc['materials'] = [{'pbrMetallicRoughness': {'baseColorFactor': [1, 1, 1, 1], 'metallicFactor': 0.0}}]
    attributes = {'POSITION': w.accessor(positions, 'VEC3', bounds=True), 'NORMAL': w.accessor(normals, 'VEC3'),
                  'COLOR_0': w.accessor(colours, 'VEC4'), 'JOINTS_0': w.accessor(joints, 'VEC4', UINT8),
                  'WEIGHTS_0': w.accessor(weights, 'VEC4')}
    w.doc['meshes'].append({'primitives': [{'attributes': attributes, 'indices': w.accessor(indices, 'SCALAR', UINT32),
                                            'material': 0, 'mode': 4}]})
    # Bone nodes carry their position relative to the parent.
    nodes = []
    for name, parent, position in BONES:
        local = position if parent is None else [position[i] - BONES[parent][2][i] for i in range(3)]
        nodes.append({'name': name, 'translation': list(local)})
    nodes[0]['children'] = [1, 2, 3]
    w.doc['nodes'] = nodes + [{'name': 'Keeper', 'mesh': 0, 'skin': 0}]
    inverse_bind = []
    for _, _, (x, y, z) in BONES:
        inverse_bind += [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1]
    w.doc['skins'] = [{'joints': [0, 1, 2, 3], 'inverseBindMatrices': w.accessor(inverse_bind, 'MAT4')}]
    w.doc['scenes'] = [{'nodes': [4, 0]}]

    times = [0.0, 0.5, 1.0, 1.5, 2.0]
    t = w.accessor(times, 'SCALAR', bounds=True)

    def rotations(values):
        return w.accessor([c for q in values for c in q], 'VEC4')

    def animation(name, channels):
        samplers, targets = [], []
        for node, values in channels:
            samplers.append({'input': t, 'output': rotations(values), 'interpolation': 'LINEAR'})
            targets.append({'sampler': len(samplers) - 1, 'target': {'node': node, 'path': 'rotation'}})
        return {'name': name, 'samplers': samplers, 'channels': targets}

    idle = animation('Idle', [
        (0, [quaternion_z(a) for a in (0, 3, 0, -3, 0)]),
        (1, [quaternion_y(a) for a in (0, 25, 0, -25, 0)]),
    ])
    wave = animation('Wave', [
        (3, [quaternion_z(a) for a in (0, 150, 120, 150, 0)]),
        (1, [quaternion_z(a) for a in (0, -8, -8, -8, 0)]),
    ])
    w.doc['animations'] = [idle, wave]
    os.makedirs(folder, exist_ok=True)
    w.save(os.path.join(folder, 'keeper.gltf'))


if __name__ == '__main__':
    keeper(sys.argv[1] if len(sys.argv) > 1 else 'demo/models')
