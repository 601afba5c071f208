-- Knock: one more knock on the door, counted in the value DoorKnocks. The
-- part is done at once (false: it does not wait).
registerActionPart('Knock', function(activeAction, part)
  Values.DoorKnocks.ValueInt = Values.DoorKnocks.ValueInt + 1
  return false
end)
