local a = {}
local sum = 0
for r = 1, 20 do
  for i = 0, 99999 do
    a[i + 1] = i * 3 + r
  end
  for i = 0, 99999 do
    sum = (sum + a[i + 1]) % 1000003
  end
end
print(sum)
