#!/usr/bin/env python3
"""Writes the demo game's project data, demo/demo.ped (project XML), from
the description below: the harbour with a key and a locked door, the street
behind it (twice the screen wide, lit by a light map) with a sailor to talk
to and a lighthouse keeper (a 3D figure) at its far end, the savegame menu opened with F5, the hero with his command bar (Walk,
Look, Use, Take) and item window, and a notice the N key opens.

    python3 tools/demo/make_project.py demo/demo.ped

Ids are given in the order objects are made; every link names an object
made here. The pictures are those tools/demo/make_art.py draws (and the
four older ones: loading, status, harbour, boat).
"""
import sys
from xml.sax.saxutils import quoteattr

# Table index, element names (plural, singular).
TABLES = {
    'Characters': (0, 'Character'), 'Interfaces': (1, 'Interface'), 'Buttons': (2, 'Button'),
    'Fonts': (3, 'Font'), 'Scenes': (4, 'Scene'), 'Objects': (6, 'Object'), 'Actions': (7, 'Action'),
    'ActionParts': (8, 'ActionPart'), 'Animations': (9, 'Animation'), 'Conditions': (10, 'Condition'),
    'Dialogs': (11, 'Dialog'), 'DialogParts': (12, 'DialogPart'), 'Sprites': (13, 'Sprite'),
    'Texts': (14, 'Text'), 'Cursors': (15, 'Cursor'), 'Outfits': (17, 'Outfit'), 'Languages': (18, 'Language'),
    'Loadings': (21, 'Loading'), 'WaySystems': (29, 'WaySystem'), 'Points': (5, 'Point'),
    'AudioBusses': (37, 'AudioBus'),
}
TABLES.update({'Values': (20, 'Value'), 'Scripts': (30, 'Script'), 'Plugins': (39, 'Plugin'),
              'Components': (43, 'Component')})
LANGUAGE_ID = 1

# Action-part commands (their ids are stored data).
SHOW_SCENE, CHANGE_SCENE, START_DIALOG, SHOW_TEXT = 46, 10, 13, 23
SHOW_CHARACTER, IF_CONDITION, ELSE, ENDIF, SET_CONDITION = 54, 140, 5, 6, 139
ADD_REMOVE_ITEM, LOAD_SAVE_GAME, SET_COMMAND = 150, 146, 45
EXECUTE_SCRIPT, IF_LUA = 138, 163
PLAY_SOUND, PLAY_VIDEO = 24, 66
# The first custom action part (GameCustomActionParts), whose code the plugin
# "knocker" of tools/demo/make_scripts.py gives.
KNOCK = 1000
# The sound mode of a video: sounds paused while it plays, resumed after.
VIDEO_PAUSES_SOUNDS = 1
# Component types: a movie shown as the object's picture.
COMPONENT_MOVIE = 9
# Execution types: 6 walk there first, 17 at once, 7 any left click (menus),
# 31 and 32 at a scene's beginning and end.
WALK_FIRST, AT_ONCE, LEFT_CLICK = 6, 17, 7
AT_BEGINNING_OF_SCENE, AT_END_OF_SCENE = 31, 32
# SDL's key code of F5.
KEY_F5 = 0x4000003E


def b(value):
    return 'T' if value else 'F'


class Obj:
    def __init__(self, project, table, name, **attrs):
        self.project, self.table, self.name = project, table, name
        self.id = project.next_id(table)
        self.attrs = attrs
        self.body = []
        self.order = None
        project.objects[table].append(self)

    # Fields written as elements.
    def link(self, field, other, parent=False):
        self.body.append(link_element(field, other, parent))
        return self

    def links(self, field, others, parent=False):
        if parent:  # an owner's list keeps its children in their order
            for i, other in enumerate(others):
                other.order = i + 1
        inner = ''.join(link_element('Link', o, parent) for o in others)
        self.body.append(f'<{field}>{inner}</{field}>')
        return self

    def point(self, field, x, y):
        self.body.append(f'<{field} x="{x}" y="{y}"/>')
        return self

    def points(self, field, pts):
        inner = ''.join(f'<point x="{x}" y="{y}"/>' for x, y in pts)
        self.body.append(f'<{field}>{inner}</{field}>')
        return self

    def rects(self, field, rects):
        inner = ''.join(f'<rect top="{y}" left="{x}" bottom="{y + h - 1}" right="{x + w - 1}"/>'
                        for x, y, w, h in rects)
        self.body.append(f'<{field}>{inner}</{field}>')
        return self

    def sprite(self, field, path, x=0, y=0, pause=-1):
        self.body.append(sprite_element(field, path, x, y, pause))
        return self

    def sprites(self, field, paths, pause=-1):
        inner = ''.join(sprite_element('sprite', p, 0, 0, pause) for p in paths)
        self.body.append(f'<{field}>{inner}</{field}>')
        return self

    def relink(self, field, others, parent=False):
        """The link list `field` written again, in its place, with `others`."""
        at = next(i for i, e in enumerate(self.body) if e.startswith(f'<{field}>'))
        self.links(field, others, parent)
        self.body[at] = self.body.pop()
        return self

    def text(self, field, text):
        """A Texts object of its own, owned by this object, in the one language."""
        t = Obj(self.project, 'Texts', '')
        t.body.append(f'<TextTextLanguages><text Text={quoteattr(text)} path="" int="{LANGUAGE_ID}"/></TextTextLanguages>')
        return self.link(field, t, parent=True)

    def xml(self, order):
        order = self.order or order
        singular = TABLES[self.table][1]
        attrs = ''.join(f' {k}={quoteattr(str(v))}' for k, v in self.attrs.items())
        head = f'<{singular} name={quoteattr(self.name)} id="{self.id}" order="{order}" lastModified="1"{attrs}'
        if not self.body:
            return head + '/>'
        return head + '>\n\t\t\t' + '\n\t\t\t'.join(self.body) + f'\n\t\t</{singular}>'


def link_element(field, other, parent):
    table = -1 if other is None else TABLES[other.table][0]
    oid = -1 if other is None else other.id
    return f'<{field} parentLink="{b(parent)}" id="{oid}" tableId="{table}" LinkAny="F"/>'


def sprite_element(field, path, x, y, pause):
    name = path.split('\\')[-1].rsplit('.', 1)[0]
    return (f'<{field} name={quoteattr(name)} pause="{pause}" path={quoteattr(path)} Transparency="0">'
            f'<position x="{x}" y="{y}"/></{field}>')


class Project:
    def __init__(self):
        self.objects = {t: [] for t in TABLES}
        self.ids = {t: 0 for t in TABLES}

    def next_id(self, table):
        self.ids[table] += 1
        return self.ids[table]

    def obj(self, table, name, **attrs):
        return Obj(self, table, name, **attrs)

    def xml(self, game_attrs, game_body):
        out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
               '<!-- The demo game, written by tools/demo/make_project.py: edit that script, not this file. -->',
               '<PellucineAdventure projectType="0" revision="2" version="199">']
        attrs = ''.join(f' {k}={quoteattr(str(v))}' for k, v in game_attrs.items())
        out.append(f'\t<Game name="" id="1" order="1" lastModified="1"{attrs}>')
        out.extend('\t\t' + e for e in game_body)
        out.append('\t</Game>')
        for table, (index, _) in sorted(TABLES.items(), key=lambda kv: kv[1][0]):
            objects = self.objects[table]
            if not objects:
                continue
            out.append(f'\t<{table} newId="{self.ids[table] + 1}" versionedId="-1" tableId="{index}">')
            out.extend('\t\t' + o.xml(i + 1) for i, o in enumerate(objects))
            out.append(f'\t</{table}>')
        out.append('</PellucineAdventure>')
        return '\n'.join(out) + '\n'


DIRECTIONS = [0, 45, 90, 135, 180, 225, 270, 315]
FEET = (32, 116)  # where the figures of make_art.py stand in their frames


def build():
    p = Project()
    english = p.obj('Languages', 'English')
    font = p.obj('Fonts', 'Subtitles', FontTrueTypeFont='T', FontTrueTypeFontPath='fonts\\DejaVuSans.ttf',
                 FontSize='28.0', FontColor='16777215', FontBorder='T', FontBorderColor='0', FontBorderSize='2.0',
                 FontShadow='F', FontLetterSpacing='0', VerticalLetterSpacing='3', FontAutoLineBreak='T',
                 FontLineWidth='900')
    font.point('FontShadowOffset', 1, 1)
    # The dialog's choices not under the mouse.
    dim_font = p.obj('Fonts', 'Choices', FontTrueTypeFont='T', FontTrueTypeFontPath='fonts\\DejaVuSans.ttf',
                     FontSize='26.0', FontColor='10526880', FontBorder='T', FontBorderColor='0',
                     FontBorderSize='2.0', FontShadow='F', FontLetterSpacing='0', VerticalLetterSpacing='3',
                     FontAutoLineBreak='T', FontLineWidth='1100')
    dim_font.point('FontShadowOffset', 1, 1)

    def sprite(name, path, x=0, y=0):
        return p.obj('Sprites', name).sprite('SpriteSprite', path, x, y)

    def action_part(part):
        fields = dict(part)
        cmd = fields.pop('cmd')
        ap = p.obj('ActionParts', fields.pop('Name', ''), ActionPartCommand=cmd,
                   **{f'ActionPart{k}': v for k, v in fields.items()
                      if k in ('Int', 'AltInt', 'AltInt2', 'String', 'Path')})
        for k in ('Link', 'AltLink'):
            if k in fields:
                ap.link(f'ActionPart{k}', fields[k])
        if 'Say' in fields:
            ap.text('ActionPartLink', fields['Say'])
        return ap

    def action(owner, field, name, parts, command=None, fixture=None, kind=WALK_FIRST):
        a = p.obj('Actions', name, ActionExecutionType=kind)
        if command is not None:
            a.link('ActionCommand', command)
        if fixture is not None:
            a.link('ActionFixture', fixture)
        a.parts = [action_part(part) for part in parts]
        a.links('ActionActionParts', a.parts, parent=True)
        owner.setdefault_actions = getattr(owner, 'setdefault_actions', [])
        owner.setdefault_actions.append(a)
        return a

    def finish_actions(owner, field):
        if getattr(owner, 'setdefault_actions', None):
            owner.links(field, owner.setdefault_actions, parent=True)

    def say(text, speaker=None, background=False):
        part = {'cmd': SHOW_TEXT, 'Say': text, 'Int': 1 if background else 0}
        if speaker is not None:
            part['AltLink'] = speaker
        return part

    # ---- the cursor ----
    cursor = p.obj('Cursors', 'Arrow')
    for field, picture in (('CursorActiveAnimation', 'cursor_active'), ('CursorInactiveAnimation', 'cursor')):
        pointer = p.obj('Animations', picture, AnimationPause=20, AnimationNumberOfLoops=0)
        pointer.sprites('AnimationSprites', [f'gfx\\{picture}.png']).point('AnimationCenter', 0, 0)
        cursor.link(field, pointer, parent=True)

    # ---- the command bar and its item window ----
    bar = p.obj('Interfaces', 'Commands', InterfaceVisible='T', InterfaceVisibility='100',
                InterfaceDestVisibility='100', InterfaceMatrixId='1', InterfaceDisplacement='1',
                InterfaceScrollStepSize='1')
    bar.sprite('InterfaceSprite', 'gfx\\commands.png')
    buttons = []
    for i, (name, x, kind, conjunction) in enumerate(
            (('Walk', 40, 0, None), ('Look', 220, 0, None), ('Take', 400, 0, None), ('Use', 580, 1, 'with'))):
        lower = name.lower()
        dim = sprite(f'{name} inactive', f'gfx\\cmd_{lower}.png', x, 16)
        lit = sprite(f'{name} active', f'gfx\\cmd_{lower}_lit.png', x, 16)
        button = p.obj('Buttons', name, ButtonType='3', ButtonCommandType=kind, ButtonUse='0', ButtonVisibility='100',
                       ButtonScale='1.0', ButtonScaleX='1.0', ButtonScaleY='1.0')
        button.points('ButtonPolygon', [(x, 16), (x + 159, 16), (x + 159, 79), (x, 79)])
        button.link('ButtonActiveSprite', lit).link('ButtonInactiveSprite', dim).link('ButtonCursor', cursor)
        button.text('ButtonName', name)
        if conjunction:
            button.text('ButtonConjunction', conjunction)
        buttons.append(button)
    walk, look, take, use = buttons
    for i in range(4):  # the item window's slots
        x = 780 + i * 112
        slot = p.obj('Buttons', f'Slot {i + 1}', ButtonType='0', ButtonVisibility='100', ButtonScale='1.0',
                     ButtonScaleX='1.0', ButtonScaleY='1.0')
        slot.points('ButtonPolygon', [(x, 20), (x + 95, 20), (x + 95, 75), (x, 75)])
        buttons.append(slot)
    bar.links('InterfaceButtons', buttons, parent=True)
    bar.link('InterfaceStandardCommand', walk)

    # ---- characters and their outfits ----
    def outfit(owner, prefix, walks):
        o = p.obj('Outfits', f'{owner} outfit', OutfitCharacterSpeed='220', OutfitSlideWalkAnimation='T',
                  OutfitRandomMinTime='10000', OutfitRandomMaxTime='30000')

        def animations(kind, frames, pause, loops):
            made = []
            for d in DIRECTIONS:
                a = p.obj('Animations', f'{kind} {d}', AnimationDirection=d, AnimationPause=pause,
                          AnimationNumberOfLoops=loops)
                a.sprites('AnimationSprites', [f'gfx\\{prefix}_{kind}_{d}{f}.png' for f in frames])
                a.point('AnimationCenter', *FEET)
                made.append(a)
            return made

        o.links('OutfitStandingAnimations', animations('stand', [''], 20, 0), parent=True)
        o.links('OutfitTalkAnimations', animations('talk', ['_0', '_1'], 15, 0), parent=True)
        if walks:
            o.links('OutfitWalkAnimations', animations('walk', ['_0', '_1', '_2', '_3'], 12, 0), parent=True)
        # One full turn through the eight standing frames, counter-clockwise from 0.
        turn = p.obj('Animations', 'turn', AnimationDirection=0, AnimationEndDirection=0, AnimationPause=6,
                     AnimationNumberOfLoops=2)
        turn.sprites('AnimationSprites', [f'gfx\\{prefix}_stand_{d}.png' for d in DIRECTIONS])
        turn.point('AnimationCenter', *FEET)
        o.links('OutfitTurnAnimations', [turn], parent=True)
        return o

    def character(name, prefix, walks, scene, x, y, direction, start):
        c = p.obj('Characters', name, CharacterActive='T', CharacterSize='100.0', CharacterTint='16777215',
                  CharacterVisibility='100', CharacterDestVisibility='100', CharacterScaleFactor='100',
                  CharacterDirection=direction, CharacterFollowReachDistance='-1', CharacterMatrixId='1',
                  CharacterShaderSet='-1', CharacterLightmapActive='T', CharacterScale='F')
        c.text('CharacterName', name)
        c.link('CharacterFont', font)
        o = outfit(name, prefix, walks)
        c.links('CharacterOutfits', [o], parent=True).link('CharacterCurrentOutfit', o)
        c.link('CharacterScene', scene).point('CharacterPosition', x, y)
        c.link('CharacterStartObject', start)
        c.point('CharacterActionDestPosition', -1, -1)  # none: others walk up to it
        return c

    # ---- the harbour's objects ----
    def scene_object(scene_list, name, position, centre, picture=None, polygon=None, direction=-1, **attrs):
        o = p.obj('Objects', name, ObjectCenter=centre, ObjectDirection=direction, ObjectVisibility='100',
                  ObjectDestVisibility='100', ObjectScrollFactorX='100', ObjectScrollFactorY='100', **attrs)
        if name:
            o.text('ObjectName', name)
        if picture:
            o.link('ObjectSprite', sprite(name or 'picture', *picture))
        o.point('ObjectPosition', *position)
        if polygon:
            o.points('ObjectPolygon', polygon)
        scene_list.append(o)
        return o

    # ---- scenes ----
    harbour = p.obj('Scenes', 'Harbour', SceneIsMenu='F')
    harbour.sprite('SceneSprite', 'gfx\\harbour.png')
    harbour.text('SceneName', 'Harbour')
    harbour.attrs.update(SceneBackgroundMusic='sfx\\harbour.ogg', SceneMusicVolume='0')
    street = p.obj('Scenes', 'Street', SceneIsMenu='F')
    street.sprite('SceneSprite', 'gfx\\street.png')
    street.text('SceneName', 'Street')
    street.attrs.update(SceneBackgroundMusic='sfx\\street.ogg', SceneMusicVolume='0')
    menu = p.obj('Scenes', 'Menu', SceneIsMenu='T', SceneSavegameScrollStep='1')
    menu.sprite('SceneSprite', 'gfx\\menu.png')
    menu.text('SceneName', 'Menu')
    # Three cards of the screen's shape, one below the other (make_art.py's
    # MENU_SLOT_*): a savegame's snapshot keeps the screen's proportions.
    slot_areas = [(528, 130 + i * 140, 224, 126) for i in range(3)]
    menu.rects('SceneSavegameAreas', slot_areas)
    for scene in (harbour, street, menu):
        scene.link('SceneCursor', cursor)

    # Where the characters stand when the game starts.
    harbour_objects, street_objects = [], []
    hero_start = scene_object(harbour_objects, '', (640, 600), 0, direction=270)
    sailor_start = scene_object(street_objects, '', (1000, 610), 0, direction=180)
    hero = character('Hero', 'hero', True, harbour, 640, 600, 270, hero_start)
    # Started by the key "h" from the demo's controller.lua.
    action(hero, 'CharacterActions', 'Hero: Hello', [say('Hello from Lua.', hero)], kind=AT_ONCE)
    finish_actions(hero, 'CharacterActions')
    sailor = character('Sailor', 'sailor', False, street, 1000, 610, 180, sailor_start)
    # Where the hero stands to talk to the sailor.
    sailor.body = [e for e in sailor.body if not e.startswith('<CharacterActionDestPosition')]
    sailor.point('CharacterActionDestPosition', 900, 615)


    # State of the puzzle.
    key_taken = p.obj('Conditions', 'Key taken', ConditionIsVariable='T', ConditionValue='F')
    door_open = p.obj('Conditions', 'Door open', ConditionIsVariable='T', ConditionValue='F')
    harbour.links('SceneConditions', [key_taken, door_open], parent=True)

    # The key the hero carries.
    key_item = p.obj('Objects', 'Key', ObjectIsItem='T')
    key_item.text('ObjectName', 'Key')
    key_item.link('ObjectSprite', sprite('Key item', 'gfx\\item_key.png'))
    action(key_item, 'ObjectActions', 'Key: Look', [say('An old iron key. It might open that door.', hero)],
           look, kind=AT_ONCE)
    finish_actions(key_item, 'ObjectActions')

    scene_object(harbour_objects, '', (640, 460), 0, ('gfx\\quay.png', 0, 460))
    scene_object(harbour_objects, '', (1110, 160), 1, ('gfx\\warehouse.png', 940, 160))
    boat = scene_object(harbour_objects, 'Boat', (640, 560), 470, ('gfx\\boat.png', 520, 380), direction=90,
                        polygon=[(520, 385), (760, 385), (760, 469), (520, 469)])
    # Looking at the boat runs Lua: the definition script's lookAtBoat()
    # counts the looks into a Values object and writes the second line's
    # text (the count as a whole number: a savegame gives numbers back as
    # floats); the condition picks the first line only on the first look.
    boat_looks = p.obj('Values', 'BoatLooks', ValueInt='0')
    door_knocks = p.obj('Values', 'DoorKnocks', ValueInt='0')
    harbour.links('SceneValues', [boat_looks, door_knocks], parent=True)
    look_again = say('Still my boat.', hero)
    look_again['Name'] = 'BoatLookAgain'
    boat_look = action(boat, 'ObjectActions', 'Boat: Look', [
        {'cmd': EXECUTE_SCRIPT, 'String': 'lookAtBoat()'},
        {'cmd': IF_LUA, 'String': 'return Values.BoatLooks.ValueInt == 1'},
        say('My boat. It will wait for me.', hero),
        {'cmd': ELSE},
        look_again,
        {'cmd': ENDIF},
    ], look, kind=AT_ONCE)
    finish_actions(boat, 'ObjectActions')
    boat_script = p.obj('Scripts', 'Boat', ScriptType='1', ScriptScript=(
        "boatLooks = 0 "
        "function lookAtBoat() "
        "boatLooks = boatLooks + 1 "
        "Values.BoatLooks.ValueInt = boatLooks "
        "ActionParts.BoatLookAgain:setTextStr(PActionPartLink, "
        "'Still my boat. I have looked ' .. string.format('%d', boatLooks) .. ' times.', 1) "
        "end "
        # The L key shows or hides a small panel over everything but the
        # cursor (draw layer 1): a box and the count of looks.
        "boatPanelShown = false "
        "function drawBoatPanel() "
        "if not boatPanelShown then return end "
        "graphics.drawBox(1090, 104, 180, 40, 0x402010, 0.85) "
        "graphics.drawFont('Looks: ' .. string.format('%d', boatLooks), 1104, 112) "
        "end "
        "function boatPanelKey(kind, character, code) "
        "if kind == eEvtKeyDown and code == 108 then boatPanelShown = not boatPanelShown return true end "
        "return false "
        "end "
        "graphics.addDrawFunc('drawBoatPanel()', 1) "
        "registerEventHandler('keyEvent', 'boatPanelKey')"))
    # The window's title is the name of the scene the hero is in, set again
    # whenever he changes scenes.
    title_script = p.obj('Scripts', 'Window title', ScriptType='1', ScriptScript=(
        "titleScene = '' "
        "function titleBySceneName() "
        "local hero = game.GameCurrentCharacter "
        "local scene = hero and hero.CharacterScene "
        "local name = scene and scene:getName() or '' "
        "if name ~= '' and name ~= titleScene then "
        "titleScene = name "
        "setWindowTitle(name) "
        "end "
        "end "
        "registerEventHandler('mainLoop', 'titleBySceneName')"))

    key = scene_object(harbour_objects, 'Key', (560, 650), 630, ('gfx\\key.png', 536, 618), direction=90,
                       polygon=[(530, 612), (590, 612), (590, 648), (530, 648)], ObjectConditionNegate='T')
    key.link('ObjectCondition', key_taken)
    action(key, 'ObjectActions', 'Key: Look', [say('Something glints on the stones: a key!', hero)], look,
           kind=AT_ONCE)
    action(key, 'ObjectActions', 'Key: Take', [
        # The key's own action ends when the key leaves the scene: the text
        # runs on its own and the condition comes last.
        {'cmd': ADD_REMOVE_ITEM, 'Link': key_item, 'Int': 0, 'AltInt': 1},
        say('I have the key now.', hero, background=True),
        {'cmd': SET_CONDITION, 'Link': key_taken, 'Int': 0},
    ], take)
    finish_actions(key, 'ObjectActions')

    door = scene_object(harbour_objects, 'Door', (1110, 560), 540, ('gfx\\door_closed.png', 1060, 370),
                        polygon=[(1060, 370), (1159, 370), (1159, 539), (1060, 539)], direction=90,
                        ObjectConditionNegate='T')
    door.link('ObjectCondition', door_open)
    action(door, 'ObjectActions', 'Door: Look', [say('A heavy door. It is locked.', hero)], look, kind=AT_ONCE)
    action(door, 'ObjectActions', 'Door: Use key', [
        {'cmd': ADD_REMOVE_ITEM, 'Link': key_item, 'Int': 1},
        {'cmd': PLAY_SOUND, 'Path': 'sfx\\door.ogg', 'Int': 0, 'AltInt': 0, 'AltInt2': 0},
        say('The key turns. The door is open!', hero, background=True),
        {'cmd': SET_CONDITION, 'Link': door_open, 'Int': 0},
    ], use, fixture=key_item)
    # The plugin's Knock counts the knock; the line shows that it ran.
    action(door, 'ObjectActions', 'Door: Use', [
        {'cmd': KNOCK},
        {'cmd': IF_LUA, 'String': 'return Values.DoorKnocks.ValueInt > 0'},
        say('I knock. Nobody answers.', hero),
        {'cmd': ELSE},
        say('It will not open without a key.', hero),
        {'cmd': ENDIF},
    ], use)
    finish_actions(door, 'ObjectActions')

    doorway = scene_object(harbour_objects, 'Open door', (1110, 560), 540, ('gfx\\door_open.png', 1060, 370),
                           polygon=[(1060, 370), (1159, 370), (1159, 539), (1060, 539)], direction=90)
    doorway.link('ObjectCondition', door_open)

    # The street's entrance, where the hero arrives.
    entrance = scene_object(street_objects, 'Way back', (150, 640), 0, direction=0,
                            polygon=[(0, 540), (60, 540), (60, 719), (0, 719)])
    for command in (walk, use):
        action(doorway, 'ObjectActions', f'Open door: {command.name}', [
            {'cmd': CHANGE_SCENE, 'Link': entrance, 'AltLink': hero, 'AltInt': 0, 'Int': 1},
            # A new scene starts without an active command: Walk again.
            {'cmd': SET_COMMAND, 'Link': walk, 'Int': 0},
            say('What a lovely street.', hero),
        ], command)
    action(doorway, 'ObjectActions', 'Open door: Look', [say('The street lies behind it.', hero)], look,
           kind=AT_ONCE)
    finish_actions(doorway, 'ObjectActions')
    harbour_back = scene_object(harbour_objects, '', (1110, 570), 0, direction=270)
    for command in (walk, use):
        action(entrance, 'ObjectActions', f'Way back: {command.name}', [
            {'cmd': CHANGE_SCENE, 'Link': harbour_back, 'AltLink': hero, 'AltInt': 270, 'Int': 1},
            {'cmd': SET_COMMAND, 'Link': walk, 'Int': 0},
        ], command)
    finish_actions(entrance, 'ObjectActions')

    fountain = scene_object(street_objects, 'Fountain', (1300, 660), 640,
                            polygon=[(1180, 590), (1420, 590), (1420, 650), (1180, 650)])
    action(fountain, 'ObjectActions', 'Fountain: Look', [say('The water is cold and clear.', hero)], look,
           kind=AT_ONCE)
    finish_actions(fountain, 'ObjectActions')
    sign = scene_object(street_objects, 'Signpost', (2440, 640), 530,
                        polygon=[(2380, 420), (2509, 420), (2509, 529), (2380, 529)])
    action(sign, 'ObjectActions', 'Signpost: Look', [say('"Harbour: back the way you came."', hero)], look,
           kind=AT_ONCE)
    finish_actions(sign, 'ObjectActions')
    # Where the lighthouse keeper stands (made below, after the other objects).
    keeper_start = scene_object(street_objects, '', (1800, 600), 0, direction=270)
    street.links('SceneObjects', front_first(street_objects), parent=True)
    street.attrs['SceneLightMap'] = 'gfx\\street_light.png'

    # ---- the sailor's dialog ----
    dialog = p.obj('Dialogs', 'Sailor')
    choices = [
        ('Who are you?', [say('Who are you?', hero), say('Just an old sailor, waiting for the tide.', sailor)], 0),
        ('Nice weather today.', [say('Nice weather today.', hero), say('Aye, for a street.', sailor)], 0),
        ('Goodbye.', [say('Goodbye.', hero), say('Fair winds!', sailor)], 1),
    ]
    parts = []
    for text, lines, ends in choices:
        part = p.obj('DialogParts', text, DialogPartReturn=ends, DialogPartAvailable='T')
        part.text('DialogPartText', text)
        a = action(part, 'DialogPartAction', f'Dialog: {text}', lines, kind=0)
        part.link('DialogPartAction', a, parent=True)
        parts.append(part)
    dialog.links('DialogDialogParts', parts, parent=True)
    sailor.links('CharacterDialogs', [dialog], parent=True)
    for command in (use, walk):
        action(sailor, 'CharacterActions', f'Sailor: {command.name}', [
            say('Ahoy there!', sailor), {'cmd': START_DIALOG, 'Link': dialog}], command)
    action(sailor, 'CharacterActions', 'Sailor: Look', [say('A sailor with a pipe.', hero)], look, kind=AT_ONCE)
    finish_actions(sailor, 'CharacterActions')

    # ---- the hero's way on each scene, each with a hole ----
    def way_points(ways, corners):
        """Way points round a hole, each joined to its two neighbours: a walk
        whose straight line crosses the hole goes round it through them."""
        points = [p.obj('Points', f'Way point {i + 1}', PointSize=100).point('PointPosition', x, y)
                  for i, (x, y) in enumerate(corners)]
        for i, point in enumerate(points):
            point.links('PointRelations', [points[i - 1], points[(i + 1) % len(points)]])
        ways.links('WaySystemPoints', points, parent=True)

    harbour_ways = p.obj('WaySystems', 'Quay')
    # The hole covers the crates' picture (make_art.py: 300..419 x 565..659)
    # with a margin; the way points lie outside it, above the lid and below.
    harbour_ways.points('WaySystemBorder', [
        (20, 540), (1260, 540), (1260, 712), (20, 712), (-10000, -10000),
        (290, 556), (430, 556), (430, 668), (290, 668)])
    way_points(harbour_ways, [(270, 548), (450, 548), (450, 690), (270, 690)])
    harbour.links('SceneWaySystems', [harbour_ways], parent=True).link('SceneCurrentWaySystem', harbour_ways)
    street_ways = p.obj('WaySystems', 'Pavement')
    street_ways.points('WaySystemBorder', [
        (10, 545), (2550, 545), (2550, 712), (10, 712), (-10000, -10000),
        (1170, 585), (1430, 585), (1430, 660), (1170, 660)])
    way_points(street_ways, [(1150, 568), (1450, 568), (1450, 685), (1150, 685)])
    street.links('SceneWaySystems', [street_ways], parent=True).link('SceneCurrentWaySystem', street_ways)

    # ---- the savegame menu ----
    menu_objects = []
    # The selected slot is marked: a click on a card (which selects its
    # savegame) sets that card's condition and clears the others'; the
    # golden frame round each card shows with its condition. F5 clears them
    # all, as opening the menu selects no slot.
    slot_selected = [p.obj('Conditions', f'Slot {i + 1} selected', ConditionIsVariable='T', ConditionValue='F')
                     for i in range(3)]
    menu.links('SceneConditions', slot_selected, parent=True)
    for i, (x, y, w, h) in enumerate(slot_areas):
        mark = scene_object(menu_objects, '', (x + w // 2, y + h), 1, ('gfx\\menu_slot.png', x - 7, y - 7))
        mark.link('ObjectCondition', slot_selected[i])
        card = scene_object(menu_objects, '', (x + w // 2, y + h), 0,
                            polygon=[(x, y), (x + w - 1, y), (x + w - 1, y + h - 1), (x, y + h - 1)])
        action(card, 'ObjectActions', f'Menu: slot {i + 1}', [
            {'cmd': SET_CONDITION, 'Link': c, 'Int': 0 if c is slot_selected[i] else 1} for c in slot_selected],
            kind=LEFT_CLICK)
        finish_actions(card, 'ObjectActions')
    for name, x, parts in (
            # AltInt 0: the saving action is left out of the savegame (a load
            # must not run its return to the game a second time).
            ('Save', 340, [{'cmd': LOAD_SAVE_GAME, 'Int': 1, 'AltInt': 0}, {'cmd': SHOW_CHARACTER},
                           {'cmd': SET_COMMAND, 'Link': walk, 'Int': 0}]),
            ('Load', 560, [{'cmd': LOAD_SAVE_GAME, 'Int': 0}]),
            ('Back', 780, [{'cmd': SHOW_CHARACTER}, {'cmd': SET_COMMAND, 'Link': walk, 'Int': 0}])):
        o = scene_object(menu_objects, name, (x + 80, 630), 630, polygon=[(x, 560), (x + 159, 560), (x + 159, 629),
                                                                        (x, 629)])
        action(o, 'ObjectActions', f'Menu: {name}', parts, kind=LEFT_CLICK)
        finish_actions(o, 'ObjectActions')
    menu.links('SceneObjects', front_first(menu_objects), parent=True)

    # ---- the seagull on its bollard ----
    # At the quay's left end: a skeleton (make_art.py's seagull.json)
    # flapping its wings. Objects are found under the mouse by their polygon:
    # the seagull's is the box round its bounds over the whole of "flap"
    # (x -46..38, y -67..0 from its feet at (66, 569)). Made last, so that
    # the ids of everything before stay as they were.
    scene_object(harbour_objects, '', (66, 630), 610, ('gfx\\bollard.png', 46, 567))
    seagull = scene_object(harbour_objects, 'Seagull', (90, 640), 611, direction=180,
                           polygon=[(20, 502), (104, 502), (104, 569), (20, 569)],
                           ObjectModel='gfx\\seagull.json')
    flap = p.obj('Animations', 'flap', AnimationModelName='flap', AnimationPause=-1, AnimationNumberOfLoops=0)
    flap.point('AnimationPosition', 66, 569).point('AnimationCenter', 0, 0)
    seagull.links('ObjectAnimations', [flap], parent=True).link('ObjectAnimation', flap)
    action(seagull, 'ObjectActions', 'Seagull: Look', [say('A seagull. It eyes me as if I had fish.', hero)], look,
           kind=AT_ONCE)
    finish_actions(seagull, 'ObjectActions')
    harbour.links('SceneObjects', front_first(harbour_objects), parent=True)

    # ---- the game ----
    open_menu = p.obj('Actions', 'F5: savegame menu', ActionExecutionType=KEY_F5)
    unmark = [p.obj('ActionParts', '', ActionPartCommand=SET_CONDITION, ActionPartInt=1).link('ActionPartLink', c)
              for c in slot_selected]
    part = p.obj('ActionParts', '', ActionPartCommand=SHOW_SCENE, ActionPartInt=1).link('ActionPartLink', menu)
    open_menu.links('ActionActionParts', unmark + [part], parent=True)

    loading = p.obj('Loadings', '', LoadingStatusCover='F')
    loading.sprite('LoadingSprite', 'gfx\\loading.png').sprite('LoadingStatusSprite', 'gfx\\status.png', 340, 600)

    game_attrs = dict(GameGameName='Pellucine Demo', GameCompanyName='Pellucine', GameHoldTime='750',
                      GameScrollSpeed='300', GameCommandBehaviour='2', GameFadeDelay='600', GameFadeEffect='3',
                      GameDrawActionText='1', GameTextAlignment='2', GameTextSpeed='100',
                      GameAutoHideInterfacesInMenu='T', GameKeepCharacterSpritesDuringMenus='T',
                      GameExecuteCalledActionImmediately='T', GameLeftClickBehaviour='1',
                      GameScrollCenterCharacter='T', GameHorizontalScrollDistance='160',
                      GameVerticalScrollDistance='0')
    # The lighthouse keeper at the street's far end: a 3D figure
    # (tools/demo/make_models.py), toon-shaded with a dark outline, idling;
    # his talk animation waves.
    keeper_outfit = p.obj('Outfits', 'Keeper outfit', OutfitModel='models\\keeper.gltf', OutfitModelScaleFactor='30',
                          OutfitCameraAngle='10', OutfitCameraHeight='0', OutfitLightPosX='2.0',
                          OutfitLightPosY='3.0', OutfitLightPosZ='5.0', OutfitLightColor='16777215',
                          OutfitAmbientLightColor='7368816', OutfitModelUseToonShading='T',
                          OutfitModelToonNuances='3', OutfitModelShowOutline='T', OutfitModelOutlineColor='1052688',
                          OutfitModelOutlineWidth='8', OutfitModelShadow='1', OutfitModelShadowVisibility='60',
                          OutfitModelAmbientOcclusion='0', OutfitCharacterSpeed='220')

    def model_animations(kind, index):
        made = []
        for d in DIRECTIONS:
            a = p.obj('Animations', f'keeper {kind} {d}', AnimationDirection=d, AnimationNumberOfLoops=0,
                      AnimationModelAnimIndex=index, AnimationModelAnimSpeed='0')
            made.append(a)
        return made

    keeper_outfit.links('OutfitStandingAnimations', model_animations('stand', 0), parent=True)
    keeper_outfit.links('OutfitTalkAnimations', model_animations('talk', 1), parent=True)
    keeper = p.obj('Characters', 'Keeper', CharacterActive='T', CharacterSize='100.0', CharacterTint='16777215',
                   CharacterVisibility='100', CharacterDestVisibility='100', CharacterScaleFactor='100',
                   CharacterDirection=270, CharacterFollowReachDistance='-1', CharacterMatrixId='1',
                   CharacterShaderSet='-1', CharacterLightmapActive='F', CharacterScale='F')
    keeper.text('CharacterName', 'Keeper')
    keeper.link('CharacterFont', font)
    keeper.links('CharacterOutfits', [keeper_outfit], parent=True).link('CharacterCurrentOutfit', keeper_outfit)
    keeper.link('CharacterScene', street).point('CharacterPosition', 1800, 600)
    keeper.link('CharacterStartObject', keeper_start)
    keeper.point('CharacterActionDestPosition', 1700, 615)
    action(keeper, 'CharacterActions', 'Keeper: Look', [say('The lighthouse keeper, off duty.', hero)], look,
           kind=AT_ONCE)
    action(keeper, 'CharacterActions', 'Keeper: Use', [say('Mind the rocks, lad!', keeper)], use)
    finish_actions(keeper, 'CharacterActions')

    # The mixer tree: one master with the three category mixers the user
    # volumes act on; music, sounds and walk sounds play into them.
    def mixer(name):
        return p.obj('AudioBusses', name, AudioBusType=1, AudioBusSettings="[{'type':'mixer'}]")
    master = mixer('Master')
    categories = [mixer(n) for n in ('eMusicVolume', 'eSoundVolume', 'eSpeechVolume')]
    master.links('AudioBusLinks', categories, parent=True)
    hero.attrs['CharacterWalkingSound'] = 'sfx\\step.ogg'

    # ---- the movies (tools/demo/make_media.sh) ----
    # Made last, so that the ids of everything before stay as
    # they were. The first look at the boat shows it full screen before the
    # line: a test card with its tone, the harbour's music paused meanwhile
    # (Escape ends it early).
    boat_movie = action_part({'cmd': PLAY_VIDEO, 'Path': 'movies\\boat.mpg', 'Int': 0,
                              'AltInt': VIDEO_PAUSES_SOUNDS})
    boat_look.parts.insert(2, boat_movie)  # inside the first look's branch
    boat_look.relink('ActionActionParts', boat_look.parts, parent=True)
    # A shop window on the street's first house, its display a looping
    # movie drawn as the object's picture (a movie component at the
    # window's place, its own size; its path with "/", as the text is JSON).
    shop = scene_object(street_objects, 'Shop window', (150, 560), 2,
                        polygon=[(110, 400), (189, 400), (189, 455), (110, 455)])
    display = p.obj('Components', '', ComponentType=COMPONENT_MOVIE,
                    ComponentData="{'m':'movies/shop.mpg','l':true,'o':{'x':110,'y':400},'s':1}")
    shop.links('ObjectComponents', [display], parent=True)
    action(shop, 'ObjectActions', 'Shop window: Look',
           [say('A shop window. Its display shimmers in every colour.', hero)], look, kind=AT_ONCE)
    finish_actions(shop, 'ObjectActions')
    street.relink('SceneObjects', front_first(street_objects), parent=True)

    notice_font, notice_script = notice(p)
    # ---- the chimney's smoke (a Lua particle system) ----
    # Made after everything else, so that the ids before stay as they were.
    # The definition script makes the system with particleSystem:new (a puff
    # of make_art.py's smoke.png, greyed, rising from the chimney on the
    # street's second house) and draws it in layer 0, over the street and
    # under the command bar, while the street is shown: its actions at the
    # beginning and end of the scene say so. The state lives in a table
    # savegames leave out ("_temporary_"). The system draws in screen
    # pixels: its emitter follows the view's scroll, and a jump of the view
    # (a scene entered, a savegame loaded) starts the smoke afresh there.
    smoke_script = p.obj('Scripts', 'Chimney smoke', ScriptType='1', ScriptScript=(
        "chimney = {_temporary_ = true, shown = false} "
        "function newChimneySmoke(x, y) "
        "return particleSystem:new{"
        "creationRate = 4, maximum = 80, warmup = 150, transferMode = 'blend', "
        "images = {'pelpath:gfx/smoke.png'}, "
        "emitter = {emitterType = 'point', center = {x, y}, duration = 1, "
        "life = {0, 1.6, 0, 2.4}, numberOfEmitted = {0, 0.5}, "
        "emissionDirection = {0, -1.75, 0, -1.39}, velocity = {0, 0.3, 0, 0.5}, "
        "velocityOverLife = {0, 1, 1, 0.7}, size = {0, 10, 0, 15}, sizeOverLife = {0, 1, 1, 2.4}, "
        "visibility = {0, 0.25, 0, 0.4}, visibilityOverLife = {0, 0, 0.15, 1, 1, 0}, "
        "motionRandomness = {0, 0.03, 0, 0.06}, motionRandomnessOverLife = {0, 1}, "
        "colorOverLife = {0, 0xA8A8A8, 1, 0x787878}}} "
        "end "
        "function drawChimneySmoke() "
        "if not chimney.shown then return end "
        "local x, y = graphics.getScrollPosition() "
        "if not chimney.smoke or math.abs(x - chimney.scrollX) > 40 then "
        "chimney.smoke = newChimneySmoke(571 - x, 146 - y) "
        "end "
        "chimney.scrollX = x "
        "chimney.smoke.center = {571 - x, 146 - y} "
        "chimney.smoke:updateDraw() "
        "end "
        "graphics.addDrawFunc('drawChimneySmoke()', 0)"))
    action(street, 'SceneActions', 'Street: smoke shown',
           [{'cmd': EXECUTE_SCRIPT, 'String': 'chimney.shown = true'}], kind=AT_BEGINNING_OF_SCENE)
    action(street, 'SceneActions', 'Street: smoke hidden',
           [{'cmd': EXECUTE_SCRIPT, 'String': 'chimney.shown = false'}], kind=AT_END_OF_SCENE)
    finish_actions(street, 'SceneActions')

    body = [
        links_of('GameSceneLinks', [harbour, street, menu], True),
        links_of('GameAudioMixLinks', [master], True),
        link_element('GameDefaultMusicBus', categories[0], False),
        link_element('GameDefaultSoundBus', categories[1], False),
        link_element('GameWalksoundBus', categories[1], False),
        link_element('GameDefaultSpeechBus', categories[2], False),
        links_of('GameCharacterLinks', [hero, sailor, keeper], True),
        links_of('GameFontLinks', [font, dim_font], True),
        links_of('GameLanguages', [english], True),
        link_element('GameStandardLanguage', english, False),
        links_of('GameInterfaces', [bar], True),
        links_of('GameItems', [key_item], True),
        links_of('GameCursors', [cursor], True),
        links_of('GameActions', [open_menu], True),
        links_of('GameScriptLinks', [boat_script, title_script, smoke_script], True),
        links_of('GamePlugins', [p.obj('Plugins', 'Knocker', PluginActive='T', PluginDirectory='knocker')], True),
        '<GameCustomActionParts><string text="Knock"/></GameCustomActionParts>',
        link_element('GameFirstScene', harbour, False),
        link_element('GameFirstCharacter', hero, False),
        link_element('GameScrollCharacter', hero, False),
        link_element('GameActionTextFont', font, False),
        link_element('GameLoading', loading, True),
        '<GameWindowResolution x="1280" y="720"/>',
    ]
    append_links(body, 'GameFontLinks', [notice_font], True)
    append_links(body, 'GameScriptLinks', [notice_script], True)
    hero.links('CharacterInterfaces', [bar])
    hero.attrs['CharacterDialogVerticalSpace'] = '12'
    hero.body.append('<CharacterDialogArea top="560" left="60" bottom="709" right="1219"/>')
    hero.link('CharacterActiveDialogFont', font).link('CharacterInactiveDialogFont', dim_font)
    return p.xml(game_attrs, body)


# ---- the harbour notice: a text scroll pane of the Lua ----
# The N key opens a notice over the scene (tools/demo/make_art.py draws its
# parchment and its scroll bar); the wheel scrolls it, a click on its text
# closes it, as N does. Its font and texts are objects of their own.
NOTICE_TEXT = (
    'The harbour master wishes all sailors fair winds.<br/><br/>'
    'The quay is closed to carts after dark. Nets are not to be dried on the bollards, '
    'and the seagulls are not to be fed: they are bold enough as it is.<br/><br/>'
    'The warehouse door stays locked. Whoever finds its key is asked to return it '
    'to the harbour office, or to use it wisely.<br/><br/>'
    'Tides this week: high water at dawn and at dusk, low water at noon.<br/><br/>'
    'Mind the rocks past the lighthouse.')
NOTICE_SCRIPT = (
    "notice = nil "
    "function openNotice() "
    "local p = graphics.createTextScrollPane() "
    "p.rect = {x = 390, y = 150, width = 500, height = 400} "
    "p.padding = 28 "
    "p.bg = 'gfx/notice.png' "
    "p.bg9R = {x = 12, y = 12, width = 12, height = 12} "
    "p.scrollUp = 'gfx/notice_up.png' p.scrollUpHover = 'gfx/notice_up_lit.png' "
    "p.scrollDown = 'gfx/notice_down.png' p.scrollDownHover = 'gfx/notice_down_lit.png' "
    "p.scroll = 'gfx/notice_thumb.png' p.scrollHover = 'gfx/notice_thumb_lit.png' "
    "p.scroll9R = {x = 0, y = 8, width = 0, height = 8} "
    "p:addText(Texts.NoticeTitle, Fonts.Notice, -1, 0, 0, '', {x = 0, y = 0}, 1) "
    "p:addText(Texts.NoticeText, Fonts.Notice, -1, 0, 14, '', {x = 0, y = 0}) "
    "p:show() "
    "notice = p "
    "end "
    "function closeNotice() "
    "if notice then notice:destroy() notice = nil end "
    "end "
    "function noticeKey(kind, character, code) "
    "if kind == eEvtKeyDown and code == 110 then "
    "if notice then closeNotice() else openNotice() end "
    "return true "
    "end "
    "return false "
    "end "
    # The pane takes the click (the hero does not walk); the notice closes
    # on the next frame. Clicks on the scroll bar's column scroll.
    "function noticeClick(event, position) "
    "if notice and position.x >= 390 and position.x < 842 and position.y >= 150 and position.y <= 550 then "
    "setDelay(0, 'closeNotice()') "
    "end "
    "end "
    "registerEventHandler('keyEvent', 'noticeKey') "
    "registerEventHandler('mouseEvent', 'noticeClick', {eEvtMouseLeftButtonUp})")


def notice(p):
    """The notice's font, texts and script; the font and the script go into
    the game's lists."""
    font = p.obj('Fonts', 'Notice', FontTrueTypeFont='T', FontTrueTypeFontPath='fonts\\DejaVuSans.ttf',
                 FontSize='22.0', FontColor=str(0x203048), FontBorder='F', FontShadow='F', FontLetterSpacing='0',
                 VerticalLetterSpacing='2', FontAutoLineBreak='F')
    for name, words in (('NoticeTitle', 'HARBOUR NOTICE'), ('NoticeText', NOTICE_TEXT)):
        t = p.obj('Texts', name)
        t.body.append(f'<TextTextLanguages><text Text={quoteattr(words)} path="" int="{LANGUAGE_ID}"/></TextTextLanguages>')
    script = p.obj('Scripts', 'Notice', ScriptType='1', ScriptScript=NOTICE_SCRIPT)
    return font, script


def append_links(body, field, objects, parent):
    """Appends links to the list `field` of the game's body."""
    at = next(i for i, e in enumerate(body) if e.startswith(f'<{field}>'))
    inner = ''.join(link_element('Link', o, parent) for o in objects)
    body[at] = body[at].replace(f'</{field}>', inner + f'</{field}>')


def front_first(objects):
    """A scene draws its objects from the last of its list to the first, each
    in front of the one before: the list goes from the front to the back."""
    return sorted(objects, key=lambda o: -int(o.attrs['ObjectCenter']))


def links_of(field, objects, parent):
    return f'<{field}>' + ''.join(link_element('Link', o, parent) for o in objects) + f'</{field}>'


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_project.py OUTPUT.ped')
    with open(sys.argv[1], 'w', encoding='utf-8') as f:
        f.write(build())


if __name__ == '__main__':
    main()
