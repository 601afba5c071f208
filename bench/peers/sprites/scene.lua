-- The scene frame of bench/actions_sceneframe.cpp drawn by LÖVE (see
-- main.lua). 1,000 objects stand where the engine's side puts them, each
-- showing an endless animation of the four frames frame0..3.png (100 ms a
-- frame), and 5 characters walk to and fro along their rows in
-- walk_<direction>_<step>.png (150 ms a step, 100 pixels a second); the
-- clock advances 16 ms a frame, as the engine's does.
local kObjects, kCharacters, kStep = 1000, 5, 16

-- Answers the function that updates and draws one frame.
return function()
  local graphics = love.graphics
  local draw = graphics.draw
  local pictures = {}
  for k = 0, 3 do pictures[k] = graphics.newImage("frame" .. k .. ".png") end
  local walks = {}
  for _, direction in ipairs({90, 270}) do
    walks[direction] = {[0] = graphics.newImage("walk_" .. direction .. "_0.png"),
                        graphics.newImage("walk_" .. direction .. "_1.png")}
  end
  -- Each object keeps its own animation state, as each runs its own.
  local objects = {}
  for i = 0, kObjects - 1 do
    objects[i + 1] = {x = (i * 37) % (1280 - 32), y = (i * 53) % (720 - 32), elapsed = 0, index = 0}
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
    for _, o in ipairs(objects) do draw(pictures[o.index], o.x, o.y) end
    for _, c in ipairs(characters) do draw(walks[c.direction][c.step], c.x - 12, c.y - 48) end
  end
end
