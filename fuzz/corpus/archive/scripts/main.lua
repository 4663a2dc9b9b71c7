-- a script as the archive carries it
local count = 0
function onUpdate(elapsed)
  count = count + elapsed
  return count
end
