-- A game's board: one counting score per player, highest first (the earlier score first on a
-- tie), cut to :limit rows. Display windows and the network board both run this statement.
--   :game_id  the game's snowflake
--   :rule     'best' or 'latest'; NULL takes the game's own rule from its data, read here by
--             SQLite so that every board reads a hand-edited value alike ("rank": "best" counts a
--             player's highest score, the earlier of equal ones; anything else their newest)
--   :limit    how many rows
-- Players who are deleted, banned by the game's roster or off its participants list are left out;
-- a list that is missing or not a JSON array counts as empty. A statement of its own (no WITH) so
-- that the pages send it as the plain read it is.
-- Columns: the score's own, the player's name, the place.
select s.id, s.snowflake, s.player, s.game, s.unit, s.amount, s.created_at, s.updated_at, p.name, b.position
from scores s
join (
  select k.id as id, row_number() over (order by k.amount desc, k.id) as position
  from (
    -- Both rules read the game's scores through an index; only the game's rule yields rows.
    select id, player, amount from (
      select id, player, amount, row_number() over (partition by player order by amount desc, id) as n
      from scores
      where game = :game_id
        and (select coalesce(:rule, (select case when json_valid(data) then json_extract(data, '$.rank') end
                                     from games where snowflake = :game_id order by id limit 1)) is 'best')
    ) where n = 1
    union all
    select max(id), player, amount
    from scores
    where game = :game_id
      and (select coalesce(:rule, (select case when json_valid(data) then json_extract(data, '$.rank') end
                                   from games where snowflake = :game_id order by id limit 1)) is not 'best')
    group by player
  ) k
  where exists (select 1 from players where snowflake = k.player)
    and k.player not in (
      select value from json_each((
        select case when json_valid(deny) then (case when json_type(deny) = 'array' then deny end) end
        from rosters
        where snowflake = (select roster from games where snowflake = :game_id order by id limit 1)
        order by id limit 1))
      where type = 'text')
    and (not exists (
          select 1 from json_each((
            select case when json_valid(allow) then (case when json_type(allow) = 'array' then allow end) end
            from rosters
            where snowflake = (select roster from games where snowflake = :game_id order by id limit 1)
            order by id limit 1))
          where type = 'text')
      or k.player in (
          select value from json_each((
            select case when json_valid(allow) then (case when json_type(allow) = 'array' then allow end) end
            from rosters
            where snowflake = (select roster from games where snowflake = :game_id order by id limit 1)
            order by id limit 1))
          where type = 'text'))
) b on s.id = b.id
join players p on p.id = (select min(id) from players where snowflake = s.player)
order by b.position
limit :limit
