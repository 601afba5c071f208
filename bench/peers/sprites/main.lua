-- The frames against which bench/media_lovepeer.cpp and
-- bench/actions_sceneframe.cpp measure the engine's:
--   love bench/peers/sprites SPRITES FRAMES WARMUP: draws SPRITES moving
--     32 × 32 copies of sprite.png a frame (0: an empty frame); the positions
--     follow the same formula as the engine's side of bench/media_lovepeer.cpp;
--   love bench/peers/sprites scene FRAMES WARMUP background|plain DEMO: the
--     scene frame of scene.lua, with or without the scene's background, the
--     demo's pictures from the folder DEMO.
-- Pictures are sampled nearest (texel for pixel, as the engine draws them).
-- Each frame clears to black first; after WARMUP + FRAMES frames it prints
-- the wall time of each of the last FRAMES frames in milliseconds, one a
-- line, from one present to the next, then "cpu" and the process's CPU time
-- (all threads) over those frames in milliseconds.
local frames, warmup = 100, 10

local function position(i, frame)
  return (i * 37 + frame * 3) % (1280 - 32), (i * 53 + frame * 2) % (720 - 32)
end

-- The frame of SPRITES moving sprites.
local function spritesFrame(sprites)
  local image = love.graphics.newImage("sprite.png")
  local draw = love.graphics.draw
  local frame = 0
  return function()
    for i = 0, sprites - 1 do
      local x, y = position(i, frame)
      draw(image, x, y)
    end
    frame = frame + 1
  end
end

function love.run()
  -- Texel for pixel, as the engine draws these pictures.
  love.graphics.setDefaultFilter("nearest", "nearest")
  local args = love.arg.parseGameArguments(arg)
  local drawFrame
  if args[1] == "scene" then
    drawFrame = require("scene")(args[4] == "background", args[5])
  else
    drawFrame = spritesFrame(tonumber(args[1]) or 0)
  end
  frames = tonumber(args[2]) or frames
  warmup = tonumber(args[3]) or warmup
  local times = {}
  local frame = 0
  local last = love.timer.getTime()
  local cpu0 = 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 1 end
    end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0, 0)
    drawFrame()
    love.graphics.present()
    local now = love.timer.getTime()
    if frame >= warmup then times[#times + 1] = (now - last) * 1000 end
    last = now
    frame = frame + 1
    if frame == warmup then cpu0 = os.clock() end
    if frame >= warmup + frames then
      local out = {}
      for k = 1, #times do out[k] = string.format("%.4f", times[k]) end
      out[#out + 1] = string.format("cpu %.4f", (os.clock() - cpu0) * 1000)
      io.write(table.concat(out, "\n"), "\n")
      io.flush()
      return 0
    end
  end
end
