-- The start-up reference of bench/app_firstframe.cpp: a 1280 × 720 window
-- without vsync; LÖVE's modules as a game has them (sound included, as the
-- player starts its sound too).
function love.conf(t)
  t.identity = "pellucine-bench-demo-peer"
  t.window.title = "pellucine bench demo peer"
  t.window.width = 1280
  t.window.height = 720
  t.window.vsync = 0
  t.window.resizable = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.video = false
  t.modules.touch = false
end
