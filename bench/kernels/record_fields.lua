local p = {x = 0, y = 0, z = 0}
for i = 1, 2000000 do
  p.x = p.x + i % 7
  p.y = p.y + p.x % 5
  p.z = (p.z + p.y) % 1000003
end
print(p.z)
