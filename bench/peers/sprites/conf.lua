-- The speed reference of bench/media_lovepeer.cpp and
-- bench/actions_sceneframe.cpp: a 1280 × 720 window without vsync and only
-- the modules the frames use.
function love.conf(t)
  t.identity = "pellucine-bench-peer"
  t.window.title = "pellucine bench peer"
  t.window.width = 1280
  t.window.height = 720
  t.window.vsync = 0
  t.window.resizable = false
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.video = false
  t.modules.touch = false
end
