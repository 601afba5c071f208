-- love bench/peers/demo DEMO: starts like a small game made of the demo's
-- pictures. It reads the project file DEMO/demo.ped for the pictures it
-- names (path="gfx\..."), loads every one of them and the demo's TrueType
-- font, draws the first scene (the harbour, the hero standing at (640, 600),
-- the command bar, the cursor and a line of text), presents that frame,
-- prints "first frame" and quits.
local function readFile(path)
  local file = io.open(path, "rb")
  if not file then error("cannot read " .. path) end
  local data = file:read("a")
  file:close()
  return data
end

function love.load(args)
  local demo = args[1] or "demo"
  local project = readFile(demo .. "/demo.ped")
  local graphics = love.graphics
  local pictures, seen = {}, {}
  for name in project:gmatch('path="gfx\\([^"]+)"') do
    if not seen[name] then
      seen[name] = true
      local data = love.filesystem.newFileData(readFile(demo .. "/gfx/" .. name), name)
      pictures[name] = graphics.newImage(data)
    end
  end
  local font = graphics.newFont(love.filesystem.newFileData(readFile(demo .. "/fonts/DejaVuSans.ttf"), "font.ttf"), 28)
  graphics.origin()
  graphics.clear(0, 0, 0, 1)
  graphics.draw(pictures["harbour.png"], 0, 0)
  local hero = pictures["hero_stand_180.png"]
  graphics.draw(hero, 640 - hero:getWidth() / 2, 600 - hero:getHeight())
  graphics.draw(pictures["commands.png"], 0, 0)
  graphics.draw(pictures["cursor.png"], 640, 360)
  graphics.setFont(font)
  graphics.print("Harbour", 20, 680)
  graphics.present()
  io.write("first frame\n")
  io.flush()
  love.event.quit(0)
end
