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
