-- Lua has no VAR parameters: the procedure returns the new values instead.
local function step(x, y, d)
  x = (x + d) % 1000003
  y = y + x % 3
  return x, y
end
local a, b = 0, 0
for i = 1, 1000000 do
  a, b = step(a, b, i)
end
print(a .. ' ' .. b)
