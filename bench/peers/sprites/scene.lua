-- The scene frame of bench/actions_sceneframe.cpp drawn by LÖVE (see
-- main.lua). 1,000 objects stand where the engine's side puts them, each
-- showing an endless animation of the four frames frame0..3.png (100 ms a
-- frame), and 5 characters walk to and fro along their rows in
-- walk_<direction>_<step>.png (150 ms a step, 100 pixels a second); the
-- clock advances 16 ms a frame, as the engine's does. Over them the demo's
-- command bar (commands.png with its four buttons, the first lit) and the
-- cursor at the mouse; below them, with `background`, the demo's harbour.
local kObjects, kCharacters, kStep = 1000, 5, 16

-- The pictures go into one atlas (an image the frames are pasted into,
-- drawn through quads), as a game made for LÖVE would have them, so that
-- consecutive draws share one texture and LÖVE batches them. Object i starts
-- its animation at frame i % 4, so neighbours never show the same frame.
-- A picture of the demo's folder (LÖVE reads only its own folder itself).
local function demoImage(demo, name)
  local file = assert(io.open(demo .. "/gfx/" .. name, "rb"))
  local data = file:read("a")
  file:close()
  return love.graphics.newImage(love.filesystem.newFileData(data, name))
end

-- Answers the function that updates and draws one frame.
return function(background, demo)
  local graphics = love.graphics
  local harbour = background and demoImage(demo, "harbour.png")
  local bar = demoImage(demo, "commands.png")
  local buttons = {}
  for i, name in ipairs({"cmd_walk_lit", "cmd_look", "cmd_take", "cmd_use"}) do
    buttons[i] = {image = demoImage(demo, name .. ".png"), x = 40 + (i - 1) * 180, y = 16}
  end
  local cursor = demoImage(demo, "cursor.png")
  local draw = graphics.draw
  local names = {}
  for k = 0, 3 do names[#names + 1] = "frame" .. k .. ".png" end
  for _, direction in ipairs({90, 270}) do
    for step = 0, 1 do names[#names + 1] = "walk_" .. direction .. "_" .. step .. ".png" end
  end
  local parts, width, height = {}, 0, 0
  for i, name in ipairs(names) do
    local data = love.image.newImageData(name)
    parts[i] = {data = data, x = width}
    width = width + data:getWidth()
    height = math.max(height, data:getHeight())
  end
  local atlasData = love.image.newImageData(width, height)
  local quads = {}
  for i, part in ipairs(parts) do
    local w, h = part.data:getWidth(), part.data:getHeight()
    atlasData:paste(part.data, part.x, 0, 0, 0, w, h)
    quads[names[i]] = graphics.newQuad(part.x, 0, w, h, width, height)
  end
  local atlas = graphics.newImage(atlasData)
  local pictures = {}
  for k = 0, 3 do pictures[k] = quads["frame" .. k .. ".png"] end
  local walks = {}
  for _, direction in ipairs({90, 270}) do
    walks[direction] = {[0] = quads["walk_" .. direction .. "_0.png"], quads["walk_" .. direction .. "_1.png"]}
  end
  -- Each object keeps its own animation state, as each runs its own.
  local objects = {}
  for i = 0, kObjects - 1 do
    objects[i + 1] = {x = (i * 37) % (1280 - 32), y = (i * 53) % (720 - 32), elapsed = 0, index = i % 4}
  end
  local characters = {}
  for k = 0, kCharacters - 1 do
    characters[k + 1] = {x = 100 + k * 200, y = 150 + k * 120, direction = 90, elapsed = 0, step = 0}
  end
  return function()
    for _, o in ipairs(objects) do
      o.elapsed = o.elapsed + kStep
      if o.elapsed >= 100 then
        o.elapsed = o.elapsed - 100
        o.index = (o.index + 1) % 4
      end
    end
    for _, c in ipairs(characters) do
      c.x = c.x + (c.direction == 90 and 1.6 or -1.6)
      if c.x >= 1180 then c.direction = 270 elseif c.x <= 100 then c.direction = 90 end
      c.elapsed = c.elapsed + kStep
      if c.elapsed >= 150 then
        c.elapsed = c.elapsed - 150
        c.step = 1 - c.step
      end
    end
    if harbour then draw(harbour, 0, 0) end
    for _, o in ipairs(objects) do draw(atlas, pictures[o.index], o.x, o.y) end
    for _, c in ipairs(characters) do draw(atlas, walks[c.direction][c.step], c.x - 12, c.y - 48) end
    draw(bar, 0, 0)
    for _, b in ipairs(buttons) do draw(b.image, b.x, b.y) end
    draw(cursor, 640, 400)
  end
end
