-- A monthly salary is 0 or more: screens read a negative one as 0, so a
-- payment would pay what no one sees. A staff row an older file holds with
-- a negative salary is kept (its attendance and pay name it) with 0, and
-- reported.
ALTER TABLE kobu_workforce_staff ADD CONSTRAINT kobu_workforce_staff_salary_amount_not_negative CHECK (salary_amount >= 0);
