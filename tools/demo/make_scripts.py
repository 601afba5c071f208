#!/usr/bin/env python3
"""Writes the demo's Lua beside its package: "controller.lua", which the
player runs from its working directory at game load, and the unpacked plugin
"plugins/knocker" (config.ini, editor.lua, player.lua), whose player script
gives the game's custom action part "Knock" its code.

- controller.lua: the key "h" makes the hero say "Hello from Lua." (the
  action "Hero: Hello" started from Lua); once the boat was looked at, a
  main-loop handler sails it 120 pixels to the left (its ObjectOffset moved
  with the object method `to`), once.
- the plugin: "Knock" counts the knocks on the door into the value
  DoorKnocks; the door's Use action says the line that shows it.

Usage: make_scripts.py OUTPUT_FOLDER
"""
import os
import sys

CONTROLLER = """\
-- The demo's controller script, run at game load from the player's folder.

-- The key "h": the hero says hello; the engine does not see the key.
function helloKey(kind, name)
  if kind == eEvtKeyDown and name == 'H' then
    startAction(Actions['Hero: Hello'])
    return true
  end
  return false
end
registerEventHandler('keyEvent', 'helloKey')

-- Once the boat was looked at it sails a little way off, once.
function sailBoat()
  if boatSailed or (boatLooks or 0) == 0 then return end
  boatSailed = true
  Objects.Boat:to(800, {ObjectOffset = {x = -120, y = 0}}, easeQuadOut)
end
registerEventHandler('mainLoop', 'sailBoat')
"""

CONFIG = """\
Name=Knocker
Description=Knocking on doors: the action part Knock
Date=2026-12-17
Version=1.0
Author=Pellucine
ActionParts=Knock
"""

EDITOR = """\
-- The editor's side of the plugin: the player does not run it.
"""

PLAYER = """\
-- Knock: one more knock on the door, counted in the value DoorKnocks. The
-- part is done at once (false: it does not wait).
registerActionPart('Knock', function(activeAction, part)
  Values.DoorKnocks.ValueInt = Values.DoorKnocks.ValueInt + 1
  return false
end)
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_scripts.py OUTPUT_FOLDER')
    out = sys.argv[1]
    write(os.path.join(out, 'controller.lua'), CONTROLLER)
    plugin = os.path.join(out, 'plugins', 'knocker')
    write(os.path.join(plugin, 'config.ini'), CONFIG)
    write(os.path.join(plugin, 'editor.lua'), EDITOR)
    write(os.path.join(plugin, 'player.lua'), PLAYER)


if __name__ == '__main__':
    main()
